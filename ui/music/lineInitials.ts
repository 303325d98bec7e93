// The letters shown in a catalogue row's play circle: the initials of the song's two lines.

const initialOf = (name: string | null | undefined): string => {
  const trimmed = (name ?? '').trim();
  // The first character, not the first UTF-16 unit, so that a letter outside the basic plane
  // is never cut in half.
  const first = Array.from(trimmed)[0];
  return first === undefined ? '' : first.toUpperCase();
};

/**
 * The first character of each trimmed line name, upper-cased: both present and different are
 * joined by "·" ("A·V"); otherwise the one present; with neither, "?".
 */
export function lineInitials(line1: string | null | undefined, line2: string | null | undefined): string {
  const a = initialOf(line1);
  const b = initialOf(line2);
  if (a && b) return a === b ? a : `${a}·${b}`;
  return a || b || '?';
}
