// The selected session's items in play order: a header with column handles, and the rows,
// reordered by dragging their handles.
import {
  DndContext,
  PointerSensor,
  closestCenter,
  useSensor,
  useSensors,
  type DragEndEvent,
} from '@dnd-kit/core';
import { SortableContext, verticalListSortingStrategy } from '@dnd-kit/sortable';
import { useEffect, useMemo, useRef, type MouseEvent } from 'react';
import { useTranslation } from '../i18n';
import { followHorizontalDrag } from '../shell/drag';
import type { SessionItem } from './data';
import { MIN_COLUMN_WEIGHT, type ColumnWeights } from './keptState';
import { SessionTemaRow } from './SessionTemaRow';
import { isOutsideRoot, type ItemSelection } from './sessionView';

/** Pixels of the fixed columns beside the circle: duration, menu button and the gaps. */
const FIXED_COLUMNS = 14 + 52 + 30 + 12;

export function itemGridTemplate(rowHeight: number, weights: ColumnWeights): string {
  const circle = Math.round(rowHeight * 0.82) + 14;
  return `${circle}px ${weights.exercise}fr ${weights.song}fr 52px ${weights.performer}fr 30px`;
}

type Handle = 'exercise' | 'song' | 'duration';

// A drag starts after 4 px of movement. One object for every render: new sensor options would
// give the drag-and-drop context new activators, and every row would be drawn again.
const POINTER_OPTIONS = { activationConstraint: { distance: 4 } };

/**
 * The weights after a handle was dragged `dx` pixels across a header `width` pixels wide. The
 * duration column has a fixed width, so its handle gives to or takes from the performer instead.
 */
export function resizedWeights(
  start: ColumnWeights,
  handle: Handle,
  dx: number,
  width: number,
  rowHeight: number,
): ColumnWeights {
  const sum = start.exercise + start.song + start.performer;
  const perUnit = Math.max(1, (width - (Math.round(rowHeight * 0.82) + FIXED_COLUMNS)) / sum);
  const units = dx / perUnit;
  const next = { ...start };
  if (handle === 'exercise') next.exercise = Math.max(MIN_COLUMN_WEIGHT, start.exercise + units);
  else if (handle === 'song') next.song = Math.max(MIN_COLUMN_WEIGHT, start.song + units);
  else next.performer = Math.max(MIN_COLUMN_WEIGHT, start.performer - units);
  return next;
}

export interface SessionItemListProps {
  items: readonly SessionItem[];
  rowHeight: number;
  fontSize: number;
  weights: ColumnWeights;
  onWeightsChange: (weights: ColumnWeights) => void;
  playingId: number | null;
  selection: ItemSelection;
  missing: ReadonlySet<number>;
  pauseRemaining: number;
  /** The position to show when the list is drawn anew. */
  initialScroll: number;
  onScroll: (top: number) => void;
  /** The rows' handlers: each row is drawn again when they change, so keep them the same. */
  onItemClick: (index: number, event: MouseEvent) => void;
  onPlay: (item: SessionItem) => void;
  onMenu: (item: SessionItem, event: MouseEvent) => void;
  onDragEnd: (activeId: number, overId: number | null) => void;
}

export function SessionItemList({
  items,
  rowHeight,
  fontSize,
  weights,
  onWeightsChange,
  playingId,
  selection,
  missing,
  pauseRemaining,
  initialScroll,
  onScroll,
  onItemClick,
  onPlay,
  onMenu,
  onDragEnd,
}: SessionItemListProps) {
  const { t } = useTranslation();
  const sensors = useSensors(useSensor(PointerSensor, POINTER_OPTIONS));
  const scroller = useRef<HTMLDivElement>(null);
  const header = useRef<HTMLDivElement>(null);
  const gridTemplate = itemGridTemplate(rowHeight, weights);
  // The same list of ids while the items keep their order (a stored instruction gives a new list
  // of the same items), so the sortable list does not draw every row again.
  const keptIds = useRef<number[]>([]);
  const ids = useMemo(() => {
    const next = items.map((item) => item.id);
    const same = next.length === keptIds.current.length && next.every((id, i) => id === keptIds.current[i]);
    if (!same) keptIds.current = next;
    return keptIds.current;
  }, [items]);

  // The list is drawn anew for each session and each visit; it starts where it was kept.
  const startAt = useRef(initialScroll);
  useEffect(() => {
    if (scroller.current) scroller.current.scrollTop = startAt.current;
  }, []);

  const startResize = (handle: Handle) => (event: MouseEvent) => {
    event.preventDefault();
    event.stopPropagation();
    const startX = event.clientX;
    const start = weights;
    const width = header.current?.getBoundingClientRect().width ?? 0;
    followHorizontalDrag(startX, (dx) => onWeightsChange(resizedWeights(start, handle, dx, width, rowHeight)));
  };

  const headerCell = (text: string, handle?: Handle, alignRight = false) => (
    <span className={`relative truncate ${alignRight ? 'text-right' : ''}`}>
      {text}
      {handle && (
        <span
          onMouseDown={startResize(handle)}
          className="absolute right-0 top-0 h-full w-[6px] cursor-col-resize"
          aria-hidden="true"
        />
      )}
    </span>
  );

  const dragEnd = (event: DragEndEvent) =>
    onDragEnd(Number(event.active.id), event.over ? Number(event.over.id) : null);

  return (
    <div className="flex min-h-0 flex-1 flex-col">
      <div className="flex border-b-[0.5px] border-border-md text-[10px] font-semibold uppercase tracking-[0.05em] text-text-muted">
        <span className="w-[20px] shrink-0" />
        <div
          ref={header}
          className="grid min-w-0 flex-1 items-center gap-x-[4px] py-[5px]"
          style={{ gridTemplateColumns: gridTemplate }}
        >
          <span className="text-center">#</span>
          {headerCell(t('sessions.col_ejercicio', 'Ejercicio'), 'exercise')}
          {headerCell(t('sessions.col_cancion', 'Canción'), 'song')}
          {headerCell(t('sessions.col_duracion', 'Dur.'), 'duration', true)}
          {headerCell(t('sessions.col_interprete', 'Intérprete'))}
          <span />
        </div>
      </div>
      <div
        ref={scroller}
        data-testid="session-items"
        className="min-h-0 flex-1 overflow-y-auto"
        onScroll={(event) => onScroll(event.currentTarget.scrollTop)}
      >
        {items.length === 0 ? (
          <div className="py-[20px] text-center text-[12px] text-text-hint">{t('sessions.sin_temas', 'Sin temas')}</div>
        ) : (
          <DndContext sensors={sensors} collisionDetection={closestCenter} onDragEnd={dragEnd}>
            <SortableContext items={ids} strategy={verticalListSortingStrategy}>
              {items.map((item, index) => {
                const playing = item.id === playingId;
                return (
                  <SessionTemaRow
                    key={item.id}
                    item={item}
                    index={index}
                    rowHeight={rowHeight}
                    fontSize={fontSize}
                    gridTemplate={gridTemplate}
                    playing={playing}
                    selected={selection.ids.has(item.id)}
                    missing={missing.has(item.id)}
                    pauseRemaining={playing ? pauseRemaining : 0}
                    outsideRoot={isOutsideRoot(item)}
                    onClick={onItemClick}
                    onPlay={onPlay}
                    onMenu={onMenu}
                  />
                );
              })}
            </SortableContext>
          </DndContext>
        )}
      </div>
    </div>
  );
}
