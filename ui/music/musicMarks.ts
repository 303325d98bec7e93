// The two favourite marks of a song-exercise link, read as bits of `colortema` (1 the star, 2 the
// heart, 3 both), and the writer that the detail panel uses to change them.
import { updateColortema } from './musicQueries';

export type MarkKind = 'star' | 'heart';

const bitOf = (kind: MarkKind): number => (kind === 'star' ? 1 : 2);

/** The marks as a number 0..3; anything else counts as no marks. */
export function marksValue(colortema: unknown): number {
  const value = typeof colortema === 'number' ? colortema : Number.parseInt(String(colortema ?? ''), 10);
  return Number.isInteger(value) && value >= 0 && value <= 3 ? value : 0;
}

export const hasStar = (colortema: unknown): boolean => (marksValue(colortema) & 1) !== 0;
export const hasHeart = (colortema: unknown): boolean => (marksValue(colortema) & 2) !== 0;

/** Flips one mark: the star 0↔1 and 2↔3, the heart 0↔2 and 1↔3. */
export function flipMark(colortema: unknown, kind: MarkKind): number {
  return marksValue(colortema) ^ bitOf(kind);
}

export type WriteMarks = (linkId: number, colortema: number) => Promise<void>;

export interface MarkWriter {
  /**
   * Flips one mark of a link. `shownMarks` are the marks the panel shows at the click. Answers
   * the marks written, or null when the write failed (nothing changes then).
   */
  toggle(linkId: number, shownMarks: number, kind: MarkKind): Promise<number | null>;
}

/**
 * Mark toggles run one after the other. A toggle pressed while an earlier one is still being
 * written waits for it and flips the marks that the earlier one wrote, not the ones shown when
 * it was pressed: star and then heart pressed quickly give both marks, where two independent
 * writes from the same shown marks would leave only the second.
 */
export function createMarkWriter(write: WriteMarks = updateColortema): MarkWriter {
  let tail: Promise<unknown> = Promise.resolve();
  let running = 0;
  // Marks written by the toggles of the current run of queued toggles, by link id. Forgotten when
  // the queue is empty, so that a later toggle starts again from what the panel shows.
  const written = new Map<number, number>();

  return {
    toggle(linkId, shownMarks, kind) {
      running += 1;
      const result = tail.then(async () => {
        try {
          const next = flipMark(written.get(linkId) ?? shownMarks, kind);
          await write(linkId, next);
          written.set(linkId, next);
          return next;
        } catch (error) {
          console.error('[MusicDetail] Error actualizando favorito:', error);
          return null;
        } finally {
          running -= 1;
          if (running === 0) written.clear();
        }
      });
      tail = result;
      return result;
    },
  };
}
