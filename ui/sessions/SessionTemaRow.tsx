// One row of a session's item list: a drag handle, the play circle with the item's position, the
// exercise, the song, its shown length and the performer, the row's marks and its menu button.
//
// A row is drawn again only when its own props change: a session may hold hundreds of items, and
// a click, a keystroke or the player's countdown must not draw them all. The list gives every row
// the same handlers and the countdown only to the playing row.
import { useSortable } from '@dnd-kit/sortable';
import { CSS } from '@dnd-kit/utilities';
import { memo, type CSSProperties, type MouseEvent } from 'react';
import { useTranslation } from '../i18n';
import { itemShownDuration, type SessionItem } from './data';
import { hasPlaySchedule, itemExerciseLabel } from './sessionView';

export interface SessionTemaRowProps {
  item: SessionItem;
  index: number;
  rowHeight: number;
  fontSize: number;
  gridTemplate: string;
  playing: boolean;
  selected: boolean;
  missing: boolean;
  /** Seconds left of the pause before a repeat, while this item plays. */
  pauseRemaining: number;
  /** A personal item or one whose location is absolute. */
  outsideRoot: boolean;
  onClick: (index: number, event: MouseEvent) => void;
  onPlay: (item: SessionItem) => void;
  onMenu: (item: SessionItem, event: MouseEvent) => void;
}

export const SessionTemaRow = memo(function SessionTemaRow({
  item,
  index,
  rowHeight,
  fontSize,
  gridTemplate,
  playing,
  selected,
  missing,
  pauseRemaining,
  outsideRoot,
  onClick,
  onPlay,
  onMenu,
}: SessionTemaRowProps) {
  const { t } = useTranslation();
  const { attributes, listeners, setNodeRef, setActivatorNodeRef, transform, transition, isDragging } =
    useSortable({ id: item.id });
  const circle = Math.round(rowHeight * 0.82);
  const style: CSSProperties = {
    transform: CSS.Transform.toString(transform),
    transition,
    height: rowHeight,
    fontSize,
    opacity: isDragging ? 0.7 : 1,
    zIndex: isDragging ? 10 : undefined,
    position: 'relative',
  };
  const circleStyle: CSSProperties = { width: circle, height: circle, fontSize: Math.round(rowHeight * 0.28) };
  let circleClass = 'border-[0.5px] border-border-md bg-surface text-text';
  if (playing) circleClass = 'border-0 bg-primary text-white';
  else if (outsideRoot) {
    circleClass = 'border-0 text-white';
    circleStyle.background = '#28a745';
  }
  const highlighted = outsideRoot || selected;
  return (
    <div
      ref={setNodeRef}
      style={style}
      data-testid="session-item"
      data-id={item.id}
      data-selected={selected || undefined}
      data-playing={playing || undefined}
      onClick={(event) => onClick(index, event)}
      className={`group flex cursor-default items-center border-b-[0.5px] border-border ${selected ? 'border-l-2 border-l-primary bg-primary-dim' : ''}`}
    >
      <span
        ref={setActivatorNodeRef}
        {...attributes}
        {...listeners}
        data-testid="drag-handle"
        title={t('sessions.arrastrar_reordenar', 'Arrastrar para reordenar')}
        onClick={(event) => event.stopPropagation()}
        className={`flex h-full w-[20px] shrink-0 cursor-grab items-center justify-center text-text-muted ${isDragging ? 'opacity-100' : 'opacity-20 group-hover:opacity-100'}`}
      >
        <i className="ti ti-grip-vertical text-[14px]" aria-hidden="true" />
      </span>
      <div className="grid min-w-0 flex-1 items-center gap-x-[4px]" style={{ gridTemplateColumns: gridTemplate }}>
        <div className="flex items-center justify-center">
          <button
            type="button"
            title={t('sessions.reproducir', 'Reproducir')}
            data-testid="item-play"
            onClick={(event) => {
              event.stopPropagation();
              onPlay(item);
            }}
            className={`flex items-center justify-center rounded-full p-0 font-semibold ${circleClass}`}
            style={circleStyle}
          >
            {/* What the circle holds never takes the pointer: a press lands on the button itself. */}
            <span className={`pointer-events-none ${playing ? '' : 'group-hover:hidden'}`}>{index + 1}</span>
            {!playing && <i className="ti ti-player-play-filled pointer-events-none hidden group-hover:inline" aria-hidden="true" />}
          </button>
        </div>
        <span className={`truncate ${highlighted ? 'text-primary' : 'text-text'}`} data-testid="item-exercise">
          {itemExerciseLabel(item)}
        </span>
        <span className="truncate text-text" data-testid="item-song">
          {item.song || '—'}
        </span>
        <span className={`text-right tabular-nums ${playing ? 'text-primary' : 'text-text-muted'}`} data-testid="item-duration">
          {itemShownDuration(item)}
        </span>
        <span className="flex min-w-0 items-center gap-[6px]">
          <span className="min-w-0 flex-1 truncate text-text-muted">{item.artist || '—'}</span>
          {playing && pauseRemaining > 0 && (
            <span className="text-[11px] font-semibold text-primary" data-testid="item-pause">
              {pauseRemaining}
            </span>
          )}
          {hasPlaySchedule(item) && (
            <i className="ti ti-clock text-[13px] text-text-muted" data-testid="item-scheduled" aria-label={t('sessions.programada', 'Programada')} />
          )}
          {selected && <i className="ti ti-check text-[13px] text-primary" aria-hidden="true" />}
          {missing && (
            <span
              data-testid="item-missing"
              title={t('sessions.archivo_no_encontrado', 'Archivo no encontrado')}
              className="inline-block h-[8px] w-[8px] shrink-0 rounded-full"
              style={{ background: '#E24B4A' }}
            />
          )}
        </span>
        <button
          type="button"
          title={t('sessions.opciones', 'Opciones')}
          data-testid="item-menu"
          onClick={(event) => {
            event.stopPropagation();
            onMenu(item, event);
          }}
          className="flex h-[24px] w-[24px] items-center justify-center rounded-[5px] border-0 bg-transparent text-text-muted hover:bg-border"
        >
          <i className="ti ti-dots-vertical" aria-hidden="true" />
        </button>
      </div>
    </div>
  );
});
