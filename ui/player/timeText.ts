// The player's time texts: whole minutes (not padded), a colon and two digits of seconds.

/** "0:00" for a missing, zero, negative or unreadable value; otherwise minutes and seconds. */
export function formatTime(seconds: number | null | undefined): string {
  if (typeof seconds !== 'number' || !Number.isFinite(seconds) || seconds <= 0) return '0:00';
  const minutes = Math.floor(seconds / 60);
  const rest = Math.floor(seconds - minutes * 60);
  return `${minutes}:${String(rest).padStart(2, '0')}`;
}

/** A length or position for arithmetic: a missing or unreadable value counts as 0. */
export function secondsOrZero(seconds: number | null | undefined): number {
  return typeof seconds === 'number' && Number.isFinite(seconds) ? seconds : 0;
}

/** The progress bar's fill in per cent: position over length, at most 100; never NaN. */
export function progressPercent(
  position: number | null | undefined,
  length: number | null | undefined,
): number {
  const pos = Math.max(0, secondsOrZero(position));
  const len = secondsOrZero(length);
  return Math.min((pos / (len > 0 ? len : 1)) * 100, 100);
}
