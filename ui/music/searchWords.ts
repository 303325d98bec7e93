// Search words and the LIKE patterns they are matched with.
//
// Typed words and stored texts are folded alike, by Unicode's case rules: both sides go through
// the SQL function "casefold" that the host registers on every connection (ICU's full case
// folding), so "ÁLVARO", "álvaro" and "Álvaro" find "Álvaro Medina", and "strasse" finds "Straße".
// Accents still count ("cancion" does not find "canción"). The words reach the statement as typed:
// folding them in the same function as the texts is what makes both sides fold the same way
// (lower-casing them here first would change nothing that the fold does not already do).

/** The words of a search text: trimmed and split on runs of white space, as typed. */
export function searchWords(text: string | null | undefined): string[] {
  return (text ?? '')
    .trim()
    .split(/\s+/)
    .filter((word) => word !== '');
}

/**
 * The LIKE pattern of a word: the word between two "%". A "%" or "_" inside the word keeps its
 * LIKE meaning (so "100%" matches any text that holds "100"). The pattern is always a bound
 * value, never part of a statement's text.
 */
export function containsPattern(word: string): string {
  return `%${word}%`;
}

/**
 * The condition that a column's text, folded, holds the bound pattern `param`, folded alike. The
 * column is written in as it stands: a null column matches nothing (wrap it in IFNULL for "").
 */
export function foldedLike(column: string, param: string): string {
  return `casefold(${column}) LIKE casefold(${param})`;
}

/** "$first, $first+1, ..." for `count` bound values. */
export function placeholders(first: number, count: number): string {
  return Array.from({ length: count }, (_, i) => `$${first + i}`).join(', ');
}
