// Reads the program's length texts ("03:45", "01:02:05") as seconds.

/**
 * Seconds of a length text: hours, minutes and seconds, or minutes and seconds, separated by
 * colons. Each part is read from its leading digits, as parseInt does (leading blanks and one
 * sign allowed, anything after the digits ignored). A missing or empty text, or one with any other
 * number of parts, is 0. A part without leading digits makes the whole text NaN: callers treat
 * that as no length.
 */
export function durationToSeconds(text: string | null | undefined): number {
  if (text == null || text === '') return 0;
  const parts = String(text)
    .split(':')
    .map((part) => parseInt(part, 10));
  if (parts.length === 3) return parts[0] * 3600 + parts[1] * 60 + parts[2];
  if (parts.length === 2) return parts[0] * 60 + parts[1];
  return 0;
}

/** Whether a number of seconds is a usable length: finite and above 0. */
export function isKnownLength(seconds: number | null | undefined): seconds is number {
  return typeof seconds === 'number' && Number.isFinite(seconds) && seconds > 0;
}
