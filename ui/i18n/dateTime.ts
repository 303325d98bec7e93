// Dates as the user reads them, for the screens and for the rules that word a question or a
// message (the server backup's date above all).

/** An ISO date-time text in the local date and time form; "" when empty or unreadable. */
export function formatDateTime(iso: string | null | undefined): string {
  if (!iso) return '';
  const date = new Date(iso);
  if (Number.isNaN(date.getTime())) return '';
  return date.toLocaleString();
}
