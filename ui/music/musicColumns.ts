// The music table's columns and the two sizes the user can drag: the column widths (saved as
// `musicColWidths`) and the detail panel's width (saved as `musicDetailWidth`), both in
// "config.json".
import { openConfig } from '../platform/store';

export type ColumnKey =
  | 'circle'
  | 'fav1'
  | 'fav2'
  | 'ejercicio'
  | 'cancion'
  | 'interprete'
  | 'duracion'
  | 'idioma'
  | 'coleccion'
  | 'acciones';

export interface ColumnDef {
  key: ColumnKey;
  /** Translation key and Spanish text of the header; none for the columns without a header. */
  header: { key: string; text: string } | null;
  width: number;
  resizable: boolean;
}

/** The columns in order; the filler that takes the rest of the width stands before `acciones`. */
export const musicColumns: readonly ColumnDef[] = [
  { key: 'circle', header: null, width: 26, resizable: false },
  { key: 'fav1', header: null, width: 16, resizable: false },
  { key: 'fav2', header: null, width: 16, resizable: false },
  { key: 'ejercicio', header: { key: 'music.col_ejercicio', text: 'Ejercicio' }, width: 220, resizable: true },
  { key: 'cancion', header: { key: 'music.col_cancion', text: 'Canción' }, width: 160, resizable: true },
  { key: 'interprete', header: { key: 'music.col_interprete', text: 'Intérprete' }, width: 110, resizable: true },
  { key: 'duracion', header: { key: 'music.col_duracion', text: 'Dur.' }, width: 65, resizable: false },
  { key: 'idioma', header: { key: 'music.col_idioma', text: 'Idioma' }, width: 95, resizable: true },
  { key: 'coleccion', header: { key: 'music.col_coleccion', text: 'Colección' }, width: 95, resizable: true },
  { key: 'acciones', header: null, width: 30, resizable: false },
];

export type ColumnWidths = Record<ColumnKey, number>;

export const defaultColumnWidths = (): ColumnWidths =>
  Object.fromEntries(musicColumns.map((c) => [c.key, c.width])) as ColumnWidths;

/** The narrowest a dragged column gets. */
export const MIN_COLUMN_WIDTH = 60;

/** Extra width of the table beyond the sum of its columns. */
export const TABLE_EXTRA_WIDTH = 20;

export const DETAIL_WIDTH_DEFAULT = 200;
export const DETAIL_WIDTH_MIN = 160;
export const DETAIL_WIDTH_MAX = 360;

export const COLUMN_WIDTHS_KEY = 'musicColWidths';
export const DETAIL_WIDTH_KEY = 'musicDetailWidth';

/** How long after the last change of a column width the widths are written. */
export const COLUMN_WIDTHS_SAVE_DELAY = 500;

const isResizable = (key: string): key is ColumnKey =>
  musicColumns.some((c) => c.key === key && c.resizable);

const isWidth = (value: unknown): value is number => typeof value === 'number' && Number.isFinite(value);

/** The width of a dragged column: the width at the start plus the mouse's movement, at least 60. */
export function draggedColumnWidth(startWidth: number, movement: number): number {
  return Math.max(MIN_COLUMN_WIDTH, startWidth + movement);
}

/** The detail panel's width while dragged: the start plus the leftward movement, in 160..360. */
export function draggedDetailWidth(startWidth: number, leftwardMovement: number): number {
  return clampDetailWidth(startWidth + leftwardMovement);
}

export function clampDetailWidth(width: number): number {
  return Math.min(DETAIL_WIDTH_MAX, Math.max(DETAIL_WIDTH_MIN, width));
}

/**
 * Saved widths laid over the defaults. Only resizable columns take a saved width (the play
 * circle, the marks, the length and the options keep theirs), and only a number; it is held at
 * the narrowest a drag allows.
 */
export function restoreColumnWidths(saved: unknown): ColumnWidths {
  const widths = defaultColumnWidths();
  if (saved === null || typeof saved !== 'object' || Array.isArray(saved)) return widths;
  for (const [key, value] of Object.entries(saved as Record<string, unknown>)) {
    if (isResizable(key) && isWidth(value)) widths[key] = Math.max(MIN_COLUMN_WIDTH, value);
  }
  return widths;
}

/** A saved panel width, held within 160..360; the default when none is saved. */
export function restoreDetailWidth(saved: unknown): number {
  return isWidth(saved) ? clampDetailWidth(saved) : DETAIL_WIDTH_DEFAULT;
}

/** The grid template shared by the header and the rows. */
export function columnTemplate(widths: ColumnWidths): string {
  const px = (key: ColumnKey) => `${widths[key]}px`;
  const before = musicColumns.filter((c) => c.key !== 'acciones').map((c) => px(c.key));
  return [...before, 'minmax(0px, 1fr)', px('acciones')].join(' ');
}

/** The table's least width: every column plus 20 px. */
export function tableMinWidth(widths: ColumnWidths): number {
  return musicColumns.reduce((sum, c) => sum + widths[c.key], 0) + TABLE_EXTRA_WIDTH;
}

export interface ColumnFit {
  /** The widths as kept (defaults, saved, dragged). */
  widths: ColumnWidths;
  /** The width the table has to show them in (the list body's inner width); 0 while unknown. */
  available: number;
  /**
   * The least each column is drawn at whatever the room: a heading's whole text, the longest
   * length's whole text. A column given none keeps the narrowest a drag allows (resizable) or
   * its own width (fixed).
   */
  least: Partial<Record<ColumnKey, number>>;
  /** The column being dragged: it keeps the width given, the others make room for it. */
  pinned?: ColumnKey | null;
}

/**
 * The widths the table draws. A fixed column keeps its width, widened to its least (so a length
 * is never cut). The columns that can give way, the resizable ones, share the table's width: the
 * free width goes to them in proportion to their widths, so none is cut while room stays unused;
 * when the columns are wider than the table, they narrow in proportion to what each has above its
 * least, down to it. Only when every one stands at its least does the table scroll sideways.
 * Widths are whole pixels and leave the table's 20 px beyond its columns.
 */
export function fittedColumnWidths({ widths, available, least, pinned = null }: ColumnFit): ColumnWidths {
  const fitted = { ...widths };
  const floor: Partial<Record<ColumnKey, number>> = {};
  for (const column of musicColumns) {
    const lowest = Math.ceil(Math.max(column.resizable ? MIN_COLUMN_WIDTH : column.width, least[column.key] ?? 0));
    floor[column.key] = lowest;
    fitted[column.key] = Math.max(fitted[column.key], lowest);
  }
  if (!(available > 0)) return fitted;
  const giving = musicColumns.filter((c) => c.resizable && c.key !== pinned).map((c) => c.key);
  const room = available - tableMinWidth(fitted);
  if (giving.length === 0 || room === 0) return fitted;
  if (room > 0) {
    const total = giving.reduce((sum, key) => sum + fitted[key], 0);
    let given = 0;
    for (const key of giving) {
      const share = Math.floor((room * fitted[key]) / total);
      fitted[key] += share;
      given += share;
    }
    // What the rounding left goes to the last of them.
    fitted[giving[giving.length - 1]] += room - given;
    return fitted;
  }
  const need = -room;
  const spare = giving.reduce((sum, key) => sum + fitted[key] - (floor[key] ?? 0), 0);
  if (spare <= need) {
    for (const key of giving) fitted[key] = floor[key] ?? 0;
    return fitted;
  }
  for (const key of giving) {
    const lowest = floor[key] ?? 0;
    fitted[key] = Math.max(lowest, Math.floor(fitted[key] - ((fitted[key] - lowest) * need) / spare));
  }
  // What the rounding down took beyond the need goes back to the last of them.
  fitted[giving[giving.length - 1]] += available - tableMinWidth(fitted);
  return fitted;
}

export interface SavedSizes {
  columnWidths: ColumnWidths;
  detailWidth: number;
}

/** The saved column widths and panel width laid over the defaults; a failure reaches the caller. */
export async function readSavedSizes(): Promise<SavedSizes> {
  const settings = await openConfig();
  const columns = await settings.get<unknown>(COLUMN_WIDTHS_KEY);
  const detail = await settings.get<unknown>(DETAIL_WIDTH_KEY);
  return { columnWidths: restoreColumnWidths(columns), detailWidth: restoreDetailWidth(detail) };
}

export async function saveColumnWidths(widths: ColumnWidths): Promise<void> {
  await (await openConfig()).set(COLUMN_WIDTHS_KEY, widths);
}

export async function saveDetailWidth(width: number): Promise<void> {
  await (await openConfig()).set(DETAIL_WIDTH_KEY, width);
}
