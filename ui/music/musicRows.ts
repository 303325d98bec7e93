// The music list kept as it arrived: the catalogue's rows by columns (a select's kept columns) and
// the rows that came as objects (the personal library's), in the list's order as positions, with
// the marks changed since the rows were read. A row becomes a `MusicItem` only when something
// reads it (the table draws it, a play request, a panel, a dialog or a menu takes it), and it is
// exactly the object the catalogue's row objects would have held.
//
// To callers the list is a read-only array of `MusicItem` (rowList): indexing, length, iteration
// and the array methods read rows one by one. The screen, the selection rules and the player's
// queue reach the kept form behind it (musicRowsOf) and work on positions and single columns.
import type { KeptRows } from '../platform/sql';
import type { MusicItem } from './types';

const KEPT = Symbol('kir.musicRows');

// How many rows read from the columns each list keeps, so that a row drawn again is the same
// object (its memoised drawing is kept); past this the kept ones are let go.
const READ_ROWS_KEPT = 4096;

/** The position of an entry: a kept row (0 and up) or an object (-1 - its index). */
type Entry = number;

export class MusicRows {
  readonly length: number;
  private readonly kept: KeptRows | null;
  private readonly objects: readonly MusicItem[];
  private readonly order: Int32Array | null;
  private readonly marks: ReadonlyMap<number, number> | null;
  private readonly read = new Map<number, MusicItem>();
  private readonly idColumn: number;
  private readonly linkColumn: number;
  private readonly sourceColumn: number;
  private list: MusicItem[] | null = null;

  /**
   * `order` lists the entries by position; without it the kept rows come first in their order,
   * then the objects. `marks` gives links new `colortema` values.
   */
  constructor(
    kept: KeptRows | null,
    objects: readonly MusicItem[],
    order: Int32Array | null = null,
    marks: ReadonlyMap<number, number> | null = null,
  ) {
    this.kept = kept && kept.count > 0 ? kept : null;
    this.objects = objects;
    this.order = order;
    this.marks = marks && marks.size > 0 ? marks : null;
    this.length = order ? order.length : (this.kept?.count ?? 0) + objects.length;
    this.idColumn = this.kept?.column('id') ?? -1;
    this.linkColumn = this.kept?.column('id_tema_ejercicio') ?? -1;
    this.sourceColumn = this.kept?.column('source') ?? -1;
  }

  /** The rows of objects only, in their order. */
  static of(objects: readonly MusicItem[]): MusicRows {
    return new MusicRows(null, objects);
  }

  private entry(pos: number): Entry {
    if (this.order) return this.order[pos];
    const keptCount = this.kept?.count ?? 0;
    return pos < keptCount ? pos : -1 - (pos - keptCount);
  }

  private field(entry: Entry, name: string, column: number): unknown {
    if (entry < 0) return (this.objects[-1 - entry] as unknown as Record<string, unknown>)[name];
    return column < 0 ? undefined : this.kept!.value(column, entry);
  }

  /** The row at `pos` as a `MusicItem` (the same object while it is kept as read). */
  at(pos: number): MusicItem {
    const found = this.read.get(pos);
    if (found) return found;
    const entry = this.entry(pos);
    let item: MusicItem =
      entry < 0 ? this.objects[-1 - entry] : (this.kept!.row(entry) as unknown as MusicItem);
    const marks = this.marks?.get(this.link(pos));
    if (marks !== undefined) item = { ...item, colortema: marks };
    // Objects are themselves already; only rows made here are kept.
    if (entry >= 0 || marks !== undefined) {
      if (this.read.size >= READ_ROWS_KEPT) this.read.clear();
      this.read.set(pos, item);
    }
    return item;
  }

  /** The song id (`id`) of the row at `pos`. */
  id(pos: number): number {
    return this.field(this.entry(pos), 'id', this.idColumn) as number;
  }

  /** The link (`id_tema_ejercicio`) of the row at `pos`. */
  link(pos: number): number {
    return this.field(this.entry(pos), 'id_tema_ejercicio', this.linkColumn) as number;
  }

  /** Whether the row at `pos` is a personal one (`source` "personal"). */
  personal(pos: number): boolean {
    return this.field(this.entry(pos), 'source', this.sourceColumn) === 'personal';
  }

  /** The value of any field of the row at `pos`, read without making its object. */
  value(pos: number, name: string): unknown {
    const entry = this.entry(pos);
    if (entry < 0) return this.field(entry, name, -1);
    if (name === 'colortema' && this.marks) {
      const marks = this.marks.get(this.link(pos));
      if (marks !== undefined) return marks;
    }
    return this.field(entry, name, this.kept!.column(name));
  }

  /** A key that tells the row at `pos` apart from every other row of the list. */
  key(pos: number): string | number {
    const link = this.link(pos);
    return this.personal(pos) ? `p:${link}` : link;
  }

  /** The first position whose row satisfies `test`, or -1. */
  findPosition(test: (pos: number) => boolean): number {
    for (let pos = 0; pos < this.length; pos++) if (test(pos)) return pos;
    return -1;
  }

  /** The first position of a row of the song, or -1. */
  positionOfSong(songId: number): number {
    return this.findPosition((pos) => this.id(pos) === songId);
  }

  /** The first position of a row of the link, or -1. */
  positionOfLink(linkId: number): number {
    return this.findPosition((pos) => this.link(pos) === linkId);
  }

  private entries(): Int32Array {
    if (this.order) return this.order;
    const all = new Int32Array(this.length);
    for (let pos = 0; pos < this.length; pos++) all[pos] = this.entry(pos);
    return all;
  }

  /** The rows whose positions pass `keep`, in order; the same columns and objects. */
  filter(keep: (pos: number) => boolean): MusicRows {
    const entries = this.entries();
    const kept = new Int32Array(this.length);
    let n = 0;
    for (let pos = 0; pos < this.length; pos++) if (keep(pos)) kept[n++] = entries[pos];
    return new MusicRows(this.kept, this.objects, kept.slice(0, n), this.marks);
  }

  /**
   * The rows in a new order: `positions` lists this list's positions. Rows already read stay the
   * same objects.
   */
  reordered(positions: Int32Array): MusicRows {
    const entries = this.entries();
    const order = new Int32Array(positions.length);
    for (let i = 0; i < positions.length; i++) order[i] = entries[positions[i]];
    return new MusicRows(this.kept, this.objects, order, this.marks);
  }

  /**
   * The same rows with every row of a link given new marks; the rows of other links that were
   * read stay the same objects. This list itself when no row has that link.
   */
  withMarks(linkId: number, colortema: number): MusicRows {
    if (this.positionOfLink(linkId) < 0) return this;
    const marks = new Map(this.marks ?? []);
    marks.set(linkId, colortema);
    const next = new MusicRows(this.kept, this.objects, this.order, marks);
    for (const [pos, item] of this.read) if (item.id_tema_ejercicio !== linkId) next.read.set(pos, item);
    return next;
  }

  /**
   * These rows followed by `other`'s. The kept columns of this list (or, when it has none, of the
   * other) stay kept; rows of other kept columns are read into objects.
   */
  concat(other: MusicRows): MusicRows {
    if (other.length === 0) return this;
    if (this.length === 0) return other;
    const kept = this.kept ?? other.kept;
    const objects = [...this.objects];
    const order = new Int32Array(this.length + other.length);
    // This list's entries stay as they are: its objects come first.
    order.set(this.entries());
    for (let pos = 0; pos < other.length; pos++) {
      const entry = other.entry(pos);
      if (entry >= 0 && other.kept === kept) {
        order[this.length + pos] = entry;
      } else {
        objects.push(entry < 0 ? other.objects[-1 - entry] : other.at(pos));
        order[this.length + pos] = -objects.length;
      }
    }
    // Marks go by link: those of either list hold for the rows of both.
    const marks = this.marks || other.marks ? new Map([...(this.marks ?? []), ...(other.marks ?? [])]) : null;
    return new MusicRows(kept, objects, order, marks);
  }

  /**
   * Lets go of the rows read so far (they are read again when needed), except `keep`, which stays
   * the same object.
   */
  forgetRead(keep: MusicItem | null = null): void {
    for (const [pos, item] of this.read) if (item !== keep) this.read.delete(pos);
  }

  /** Every row as an object (for small lists and tests). */
  toArray(): MusicItem[] {
    return Array.from({ length: this.length }, (_, pos) => this.at(pos));
  }

  /** The list as a read-only array of `MusicItem` that reads each row when indexed. */
  asList(): MusicItem[] {
    if (!this.list) this.list = makeList(this);
    return this.list;
  }
}

function indexOfKey(key: string | symbol, length: number): number {
  if (typeof key !== 'string' || key === '') return -1;
  const first = key.charCodeAt(0);
  if (first < 48 || first > 57) return -1;
  const n = Number(key);
  return Number.isInteger(n) && n < length && String(n) === key ? n : -1;
}

function makeList(rows: MusicRows): MusicItem[] {
  const target: MusicItem[] = [];
  target.length = rows.length;
  const refuse = () => false;
  return new Proxy(target, {
    get(t, key, receiver) {
      const index = indexOfKey(key, rows.length);
      if (index >= 0) return rows.at(index);
      if (key === KEPT) return rows;
      return Reflect.get(t, key, receiver) as unknown;
    },
    has(t, key) {
      return indexOfKey(key, rows.length) >= 0 || key === KEPT || Reflect.has(t, key);
    },
    ownKeys(t) {
      const keys: Array<string | symbol> = Array.from({ length: rows.length }, (_, i) => String(i));
      return keys.concat(Reflect.ownKeys(t));
    },
    getOwnPropertyDescriptor(t, key) {
      const index = indexOfKey(key, rows.length);
      if (index >= 0) return { value: rows.at(index), writable: false, enumerable: true, configurable: true };
      return Reflect.getOwnPropertyDescriptor(t, key);
    },
    set: refuse,
    defineProperty: refuse,
    deleteProperty: refuse,
  });
}

/** The kept rows behind a list; a plain array of objects as rows of objects. */
export function musicRowsOf(list: readonly MusicItem[]): MusicRows {
  const kept = (list as unknown as { [KEPT]?: MusicRows })[KEPT];
  return kept ?? MusicRows.of(list);
}

/** Whether the list is one of kept rows (read-only, read when indexed). */
export function isKeptList(list: readonly MusicItem[]): boolean {
  return (list as unknown as { [KEPT]?: MusicRows })[KEPT] !== undefined;
}

/** The list of a select's kept rows, as a read-only array of `MusicItem`. */
export function keptMusicList(sets: readonly KeptRows[]): MusicItem[] {
  const nonEmpty = sets.filter((set) => set.count > 0);
  // Rows of several statements: the first one's stay kept, the others are read in.
  const [first = null, ...rest] = nonEmpty;
  return rest.reduce((rows, set) => rows.concat(new MusicRows(set, [])), new MusicRows(first, [])).asList();
}
