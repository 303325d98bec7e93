// Search words and the LIKE patterns they are matched with.

/** The words of a search text: trimmed, split on runs of white space, lower-cased (full Unicode). */
export function searchWords(text: string | null | undefined): string[] {
  return (text ?? '')
    .trim()
    .split(/\s+/)
    .filter((word) => word !== '')
    .map((word) => word.toLowerCase());
}

/**
 * The LIKE pattern of a word: the word between two "%". A "%" or "_" inside the word keeps its
 * LIKE meaning (so "100%" matches any text that holds "100"). The pattern is always a bound
 * value, never part of a statement's text.
 */
export function containsPattern(word: string): string {
  return `%${word}%`;
}

/** "$first, $first+1, ..." for `count` bound values. */
export function placeholders(first: number, count: number): string {
  return Array.from({ length: count }, (_, i) => `$${first + i}`).join(', ');
}
