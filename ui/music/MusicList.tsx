// The music table: the words strip of the selected row, a header with resizable columns and a
// virtualised body of rows (`MusicRow`). Rows of one song share `id`, so the selected and the
// playing marks go by song. The columns are drawn fitted to the table's width (musicColumns'
// `fittedColumnWidths`): free width goes to the columns that can give way, and they narrow, down
// to their headings, before the table scrolls sideways.
import { useVirtualizer } from '@tanstack/react-virtual';
import {
  memo,
  useCallback,
  useEffect,
  useMemo,
  useLayoutEffect,
  useRef,
  useState,
  type CSSProperties,
  type MouseEvent as ReactMouseEvent,
  type RefObject,
} from 'react';
import { useTranslation } from 'react-i18next';
import { usePlayerStore } from '../player/playerStore';
import { followHorizontalDrag } from '../shell/drag';
import { rowHeightFor } from '../styles/theme';
import { useThemeStore } from '../styles/themeStore';
import { useColumnLeast, type ColumnHeading } from './columnLeast';
import { lineInitials } from './lineInitials';
import { listDuration } from './listDuration';
import {
  columnTemplate,
  draggedColumnWidth,
  fittedColumnWidths,
  musicColumns,
  tableMinWidth,
  type ColumnKey,
  type ColumnWidths,
} from './musicColumns';
import { hasHeart, hasStar } from './musicMarks';
import { musicRowsOf } from './musicRows';
import { HEART_COLOR, STAR_COLOR } from './MusicToolbar';
import type { MusicItem } from './types';

export const PERSONAL_CIRCLE_COLOR = '#28a745';
export const WORDS_COLOR = '#378ADD';
const PERSONAL_TINT = 'rgba(127,119,221,0.04)';
const DEFAULT_ROW_HEIGHT = 40;
const OVERSCAN = 8;

export interface MusicListProps {
  rows: readonly MusicItem[];
  /** Bumped by the screen whenever a load replaced the rows (not when rows change in place). */
  rowsVersion: number;
  selectedId: number | null;
  playingId: number | null;
  columnWidths: ColumnWidths;
  loading: boolean;
  /** False while the rows are the head of a list whose rest is still being read. */
  complete?: boolean;
  words: readonly string[];
  /** The scroll position to show at the first display. */
  initialScrollTop: number;
  onSelect: (row: MusicItem) => void;
  onPlay: (row: MusicItem) => void;
  onColumnResize: (key: ColumnKey, width: number) => void;
  onScroll: (scrollTop: number) => void;
  onMenu: (row: MusicItem, x: number, y: number) => void;
}

const isPersonal = (row: MusicItem) => row.source === 'personal';
const orDash = (value: string | null | undefined) => (value == null || value === '' ? '—' : value);

// ---- Row ----------------------------------------------------------------------------------------

interface MusicRowProps {
  row: MusicItem;
  selected: boolean;
  playing: boolean;
  template: string;
  height: number;
  onSelect: (row: MusicItem) => void;
  onPlay: (row: MusicItem) => void;
  onMenu: (row: MusicItem, x: number, y: number) => void;
}

interface PlayCircleProps {
  row: MusicItem;
  playing: boolean;
  onPlay: (row: MusicItem) => void;
}

// The circle's look on hover comes from CSS alone, and what it holds never takes the pointer: a press
// whose pointer arrives with it lands on the button itself, whatever the hover draws meanwhile. When
// the hover was drawn by the screen, the content under the pointer changed between the press and
// the release now and then, and the web view then sent no click: the play was lost.
function PlayCircle({ row, playing, onPlay }: PlayCircleProps) {
  const { t } = useTranslation();
  const personal = isPersonal(row);
  const icon = (extra: string) => (
    <i className={`ti ti-player-play-filled pointer-events-none text-[11px] leading-none ${extra}`} aria-hidden="true" />
  );
  let style: CSSProperties | undefined;
  let look = '';
  let content;
  if (personal) {
    style = { background: PERSONAL_CIRCLE_COLOR, color: '#ffffff' };
    content = icon('');
  } else if (playing) {
    style = { background: 'var(--color-primary)', color: '#ffffff', borderColor: 'var(--color-primary)' };
    content = <span className="pointer-events-none">{lineInitials(row.linea1, row.linea2)}</span>;
  } else {
    look = 'border-border-md text-text-muted hover:border-primary hover:text-primary';
    content = (
      <>
        <span className="pointer-events-none group-hover:hidden">{lineInitials(row.linea1, row.linea2)}</span>
        {icon('hidden group-hover:inline')}
      </>
    );
  }
  return (
    <button
      type="button"
      data-testid="music-play"
      title={t('music.reproducir', 'Reproducir')}
      onClick={(event) => {
        // Playing is not a click on the row.
        event.stopPropagation();
        onPlay(row);
      }}
      onDoubleClick={(event) => event.stopPropagation()}
      className={`group flex h-[22px] w-[22px] items-center justify-center rounded-full border-[0.5px] border-solid border-border-md bg-transparent p-0 text-[8px] leading-none font-semibold ${look}`}
      style={style}
    >
      {content}
    </button>
  );
}

const cell = 'min-w-0 truncate px-[6px]';
const lengthCell = 'min-w-0 truncate px-[3px] tabular-nums';

/**
 * The options cell stays at the right edge over the cells that scroll beneath it: it is opaque,
 * the row's own tint (a see-through colour) laid over the page's background.
 */
function optionsCellBackground(rowBackground: string | undefined): CSSProperties {
  return {
    backgroundColor: 'var(--color-bg)',
    backgroundImage: rowBackground ? `linear-gradient(${rowBackground}, ${rowBackground})` : undefined,
  };
}

export const MusicRow = memo(function MusicRow({
  row,
  selected,
  playing,
  template,
  height,
  onSelect,
  onPlay,
  onMenu,
}: MusicRowProps) {
  const { t } = useTranslation();
  const personal = isPersonal(row);
  let background: string | undefined;
  let borderLeft = '2px solid transparent';
  if (playing) {
    background = 'var(--color-primary-dim)';
    borderLeft = '2px solid var(--color-primary)';
  } else if (selected) {
    background = 'var(--color-primary-dim)';
    borderLeft = '2px solid var(--color-border)';
  } else if (personal) {
    background = PERSONAL_TINT;
  }
  const collection = personal ? row.personal_collection_name : row.procedencia;
  return (
    <div
      role="row"
      data-testid="music-row"
      data-id={row.id}
      data-link={row.id_tema_ejercicio}
      aria-selected={selected}
      data-playing={playing || undefined}
      onClick={() => onSelect(row)}
      onDoubleClick={() => onPlay(row)}
      className="grid cursor-default items-center border-0 border-b-[0.5px] border-solid border-border text-list text-text"
      style={{ gridTemplateColumns: template, height, background, borderLeft }}
    >
      <div className="flex items-center justify-center">
        <PlayCircle row={row} playing={playing} onPlay={onPlay} />
      </div>
      <div className="flex items-center justify-center">
        {hasStar(row.colortema) && (
          <i data-testid="row-star" className="ti ti-star-filled text-[12px] leading-none" style={{ color: STAR_COLOR }} aria-hidden="true" />
        )}
      </div>
      <div className="flex items-center justify-center">
        {hasHeart(row.colortema) && (
          <i data-testid="row-heart" className="ti ti-heart-filled text-[12px] leading-none" style={{ color: HEART_COLOR }} aria-hidden="true" />
        )}
      </div>
      <div className={cell} style={personal ? { color: 'var(--color-primary)' } : undefined}>
        {row.ejercicio}
      </div>
      <div className={cell}>{row.nombre}</div>
      <div className={cell}>{orDash(row.interprete)}</div>
      <div
        data-testid="music-row-duration"
        className={lengthCell}
        style={playing ? { color: 'var(--color-primary)' } : undefined}
      >
        {listDuration(row.duracion)}
      </div>
      <div className={cell}>{orDash(row.idioma)}</div>
      <div className={cell}>{orDash(collection)}</div>
      <div />
      <div
        className="sticky right-0 flex h-full items-center justify-center"
        style={optionsCellBackground(background)}
      >
        <button
          type="button"
          data-testid="music-row-options"
          title={t('music.opciones', 'Opciones')}
          onClick={(event) => {
            event.stopPropagation();
            onMenu(row, event.clientX, event.clientY);
          }}
          className="flex items-center border-0 bg-transparent p-0 text-text-muted"
        >
          <i className="ti ti-dots-vertical text-[14px] leading-none" aria-hidden="true" />
        </button>
      </div>
    </div>
  );
});

// ---- Header -------------------------------------------------------------------------------------

/** A press on a column's edge: the drag that follows resizes that column. */
type OnResizeStart = (key: ColumnKey, startX: number) => void;

function ResizeHandle({ columnKey, onResizeStart }: { columnKey: ColumnKey; onResizeStart: OnResizeStart }) {
  const { t } = useTranslation();
  const start = (event: ReactMouseEvent) => {
    event.preventDefault();
    event.stopPropagation();
    onResizeStart(columnKey, event.clientX);
  };
  return (
    <span
      data-testid={`resize-${columnKey}`}
      title={t('music.resize_col', 'Arrastrar para redimensionar')}
      onMouseDown={start}
      className="absolute top-0 right-0 h-full w-[5px] cursor-col-resize"
    />
  );
}

const headingText = 'text-[11px] font-medium';
const headingCell = 'px-[6px]';

function Header({ headings, template, onResizeStart }: { headings: readonly ColumnHeading[]; template: string; onResizeStart: OnResizeStart }) {
  const cells = musicColumns.filter((c) => c.key !== 'acciones');
  const text = (key: ColumnKey) => headings.find((h) => h.key === key)?.text ?? '';
  return (
    <div
      role="row"
      className={`grid h-[28px] items-center border-0 border-b-[0.5px] border-solid border-border-md ${headingText} text-text-muted`}
      style={{ gridTemplateColumns: template, borderLeft: '2px solid transparent' }}
    >
      {cells.map((c) => (
        <div key={c.key} role="columnheader" data-column={c.key} className={`relative h-full min-w-0 truncate ${headingCell} leading-[28px]`}>
          {text(c.key)}
          {c.resizable && <ResizeHandle columnKey={c.key} onResizeStart={onResizeStart} />}
        </div>
      ))}
      <div />
      <div className="sticky right-0 h-full" style={{ background: 'var(--color-bg)' }} />
    </div>
  );
}

// ---- Table --------------------------------------------------------------------------------------

interface MusicTableProps extends MusicListProps {
  rowHeight: number;
  /** Where the body starts: the kept position at the first display, the top afterwards. */
  startScrollTop: number;
}

// The words strip, the header and the body; mounted while there are rows to show, so that each
// display starts with a fresh virtualiser at its starting position.
function MusicTable(props: MusicTableProps) {
  const { t } = useTranslation();
  const body = useRef<HTMLDivElement>(null);
  const header = useRef<HTMLDivElement>(null);
  const { rows, rowsVersion, onScroll, rowHeight, startScrollTop } = props;

  const headings = useMemo<ColumnHeading[]>(
    () => musicColumns.flatMap((c) => (c.header ? [{ key: c.key, text: t(c.header.key, c.header.text) }] : [])),
    [t],
  );
  const { least, probes } = useColumnLeast(headings, `${headingText} ${headingCell}`, `text-list ${lengthCell}`);
  const available = useInnerWidth(body);
  // The column being dragged keeps the width the mouse gives it; the others make room.
  const [dragging, setDragging] = useState<ColumnKey | null>(null);
  const widths = fittedColumnWidths({ widths: props.columnWidths, available, least, pinned: dragging });
  const template = columnTemplate(widths);
  const minWidth = tableMinWidth(widths);

  const drawn = useRef(widths);
  drawn.current = widths;
  const kept = useRef(props.columnWidths);
  kept.current = props.columnWidths;
  const onColumnResize = useRef(props.onColumnResize);
  onColumnResize.current = props.onColumnResize;
  const startResize = useCallback((key: ColumnKey, startX: number) => {
    // From the width drawn, so that the edge stays under the mouse.
    const startWidth = drawn.current[key];
    let moved = false;
    setDragging(key);
    followHorizontalDrag(
      startX,
      (dx) => {
        moved = true;
        onColumnResize.current(key, draggedColumnWidth(startWidth, dx));
      },
      () => {
        // The other columns keep the widths they were drawn at during the drag, so that nothing
        // moves when the mouse lets go.
        if (moved) {
          for (const c of musicColumns) {
            if (c.resizable && c.key !== key && drawn.current[c.key] !== kept.current[c.key]) {
              onColumnResize.current(c.key, drawn.current[c.key]);
            }
          }
        }
        setDragging(null);
      },
    );
  }, []);

  // The rows are read from the kept columns only when drawn; the keys from the link column alone.
  // The key function changes only with the rows: the virtualiser measures every row anew whenever
  // it changes, which a change of the playing or selected row must not cost.
  const model = useMemo(() => musicRowsOf(rows), [rows]);
  const getItemKey = useCallback((index: number) => model.key(index), [model]);
  const estimateSize = useCallback(() => rowHeight, [rowHeight]);
  const getScrollElement = useCallback(() => body.current, []);
  const virtualizer = useVirtualizer({
    count: model.length,
    getScrollElement,
    estimateSize,
    overscan: OVERSCAN,
    initialOffset: startScrollTop,
    getItemKey,
  });

  useLayoutEffect(() => {
    if (body.current) body.current.scrollTop = startScrollTop;
    // Only at the display's start.
    // eslint-disable-next-line react-hooks/exhaustive-deps -- deliberate, as said above
  }, []);

  // A load replaced the rows: back to the top and to the left. Rows changed in place (new marks)
  // keep the position.
  const lastVersion = useRef(rowsVersion);
  useEffect(() => {
    if (lastVersion.current === rowsVersion) return;
    lastVersion.current = rowsVersion;
    const element = body.current;
    if (!element) return;
    element.scrollTop = 0;
    element.scrollLeft = 0;
    if (header.current) header.current.scrollLeft = 0;
    onScroll(0);
  }, [rowsVersion, onScroll]);

  return (
    <div data-testid="music-list" data-state={props.complete === false ? 'head' : 'rows'} role="table" className="relative flex min-h-0 flex-1 flex-col">
      {probes}
      <div
        data-testid="music-words"
        className="flex h-[24px] shrink-0 items-center gap-[6px] truncate px-[12px] text-[11px]"
        style={{ color: WORDS_COLOR, background: 'rgba(55,138,221,0.08)' }}
      >
        <span className="font-semibold">{t('music.palabras', 'Palabras:')}</span>
        <span className="truncate">{props.words.length > 0 ? props.words.join(' · ') : '—'}</span>
      </div>
      <div ref={header} className="shrink-0 overflow-hidden">
        <div style={{ minWidth }}>
          <Header headings={headings} template={template} onResizeStart={startResize} />
        </div>
      </div>
      <div
        ref={body}
        data-testid="music-list-body"
        className="min-h-0 flex-1 overflow-auto"
        onScroll={(event) => {
          const element = event.currentTarget;
          if (header.current) header.current.scrollLeft = element.scrollLeft;
          onScroll(element.scrollTop);
        }}
      >
        <div className="relative" style={{ height: virtualizer.getTotalSize(), minWidth }}>
          {virtualizer.getVirtualItems().map((item) => {
            const row = model.at(item.index);
            return (
              <div
                key={item.key}
                className="absolute top-0 left-0 w-full"
                style={{ transform: `translateY(${item.start}px)` }}
              >
                <MusicRow
                  row={row}
                  selected={props.selectedId !== null && row.id === props.selectedId}
                  playing={props.playingId !== null && row.id === props.playingId}
                  template={template}
                  height={rowHeight}
                  onSelect={props.onSelect}
                  onPlay={props.onPlay}
                  onMenu={props.onMenu}
                />
              </div>
            );
          })}
        </div>
      </div>
    </div>
  );
}

/** The inner width of the element of `ref` (without its scroll bar), followed as it changes; 0 until known. */
function useInnerWidth(ref: RefObject<HTMLElement | null>): number {
  const [width, setWidth] = useState(0);
  useLayoutEffect(() => {
    const element = ref.current;
    if (!element) return;
    const update = () => setWidth(element.clientWidth);
    update();
    if (typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(update);
    observer.observe(element);
    return () => observer.disconnect();
  }, [ref]);
  return width;
}

/**
 * The table with the player's playing song: only this part of the screen follows it, so a new
 * song draws again the rows whose playing mark changes and nothing around them.
 */
export function MusicListOfPlayer(props: Omit<MusicListProps, 'playingId'>) {
  const playingId = usePlayerStore((s) => s.currentItem?.id ?? null);
  return <MusicList {...props} playingId={playingId} />;
}

export function MusicList(props: MusicListProps) {
  const { t } = useTranslation();
  const fontSize = useThemeStore((s) => s.theme.fontSize);
  const rowHeight = rowHeightFor(fontSize) ?? DEFAULT_ROW_HEIGHT;
  // Whether the table was shown once: only its first display takes the kept scroll position.
  const shownOnce = useRef(false);
  const showTable = !props.loading && props.rows.length > 0;
  const keptScrollTop = useRef(props.initialScrollTop);
  const onScroll = useRef(props.onScroll);
  onScroll.current = props.onScroll;

  // Whether the table was shown at the last change of `showTable` (null before the first).
  const wasShown = useRef<boolean | null>(null);
  useLayoutEffect(() => {
    const before = wasShown.current;
    wasShown.current = showTable;
    if (!showTable) return;
    // A later display starts at the top, and so does the kept position.
    if (before === false && shownOnce.current) onScroll.current(0);
    shownOnce.current = true;
  }, [showTable]);

  if (props.loading) {
    return (
      <div data-testid="music-list" data-state="loading" className="flex flex-1 flex-col items-center justify-center gap-[8px] text-text-muted">
        <i className="ti ti-loader text-[22px] leading-none" aria-hidden="true" />
        <span className="text-[12px]">{t('common.loading', 'Cargando...')}</span>
      </div>
    );
  }
  if (props.rows.length === 0) {
    return (
      <div data-testid="music-list" data-state="empty" className="flex flex-1 flex-col items-center justify-center gap-[8px] text-text-muted">
        <i className="ti ti-music-off text-[22px] leading-none" aria-hidden="true" />
        <span className="text-[12px]">{t('common.noResults', 'Sin resultados')}</span>
      </div>
    );
  }
  return (
    <MusicTable
      {...props}
      rowHeight={rowHeight}
      startScrollTop={shownOnce.current ? 0 : keptScrollTop.current}
    />
  );
}
