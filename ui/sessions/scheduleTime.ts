// The time texts of the play schedule dialog: reading "mm:ss" and "hh:mm:ss", writing "mm:ss",
// and the rule that tidies a time field as the user leaves it.

const pad2 = (n: number): string => String(n).padStart(2, '0');

// The whole number formed by the leading digits of a part, after leading blanks; 0 without any.
function leadingNumber(part: string | undefined): number {
  const match = /^\s*(\d+)/.exec(part ?? '');
  return match ? Number(match[1]) : 0;
}

/**
 * Seconds of a clock text: "mm:ss" or "hh:mm:ss". Each part counts its leading digits (0 when it
 * has none); any other number of parts gives 0.
 */
export function parseClockTime(text: string | null | undefined): number {
  const parts = String(text ?? '').split(':');
  if (parts.length === 2) return leadingNumber(parts[0]) * 60 + leadingNumber(parts[1]);
  if (parts.length === 3) {
    return leadingNumber(parts[0]) * 3600 + leadingNumber(parts[1]) * 60 + leadingNumber(parts[2]);
  }
  return 0;
}

/** Whole seconds as "mm:ss"; minutes are not folded into hours (3,723 seconds give "62:03"). */
export function formatMinSec(seconds: number): string {
  const whole = Number.isFinite(seconds) ? Math.max(0, Math.floor(seconds)) : 0;
  return `${pad2(Math.floor(whole / 60))}:${pad2(whole % 60)}`;
}

/**
 * A time field's text tidied for a song of `songSeconds`: only digits and colons are kept; a text
 * without a colon reads as minutes (up to two digits: "5" is 05:00) or as minutes and seconds
 * (three or four digits: "130" is 01:30, "1245" is 12:45); the time is held within the song and
 * its seconds at 59 at most. The answer is always "mm:ss".
 */
export function normalizeScheduleTime(text: string, songSeconds: number): string {
  let clean = text.replace(/[^0-9:]/g, '');
  if (!clean.includes(':')) {
    if (clean.length <= 2) clean = `${clean.padStart(2, '0')}:00`;
    else if (clean.length <= 4) clean = `${clean.slice(0, -2).padStart(2, '0')}:${clean.slice(-2)}`;
    // Five digits or more stay as they are: they read as minutes, which the song then caps.
  }
  const parts = clean.split(':');
  let minutes = leadingNumber(parts[0]);
  let seconds = leadingNumber(parts[1]);

  const whole = Number.isFinite(songSeconds) ? Math.max(0, Math.floor(songSeconds)) : 0;
  const songMinutes = Math.floor(whole / 60);
  const songRest = whole % 60;
  if (minutes > songMinutes) {
    minutes = songMinutes;
    seconds = songRest;
  } else if (minutes === songMinutes && seconds > songRest) {
    seconds = songRest;
  }
  seconds = Math.min(59, Math.max(0, seconds));
  minutes = Math.max(0, minutes);
  return `${pad2(minutes)}:${pad2(seconds)}`;
}
