// The default date of a new session.

const pad2 = (n: number): string => String(n).padStart(2, '0');

/**
 * The calendar date on this computer's clock, as "YYYY-MM-DD". It is the local date, not the UTC
 * one: a session planned in the evening west of Greenwich is dated that same evening's day, not
 * the next.
 */
export function todayDate(now: Date = new Date()): string {
  const year = String(now.getFullYear()).padStart(4, '0');
  return `${year}-${pad2(now.getMonth() + 1)}-${pad2(now.getDate())}`;
}
