// The text of the music list's duration column, which is too narrow for hours, minutes and
// seconds: a length written with hours reads as minutes and seconds under an hour ("00:03:25"
// reads "03:25", the catalogue's own form) and with unpadded hours from an hour on ("01:03:25"
// reads "1:03:25"). Texts in any other form are shown as they are.
import { durationToSeconds } from '../player/durationToSeconds';

const pad2 = (n: number) => String(n).padStart(2, '0');

export function listDuration(text: string | null | undefined): string {
  if (text == null) return '';
  if (!/^\s*\d+:\d{1,2}:\d{1,2}\s*$/.test(text)) return text;
  const seconds = durationToSeconds(text);
  const hours = Math.floor(seconds / 3600);
  const minutes = Math.floor((seconds % 3600) / 60);
  const rest = pad2(seconds % 60);
  return hours === 0 ? `${pad2(minutes)}:${rest}` : `${hours}:${pad2(minutes)}:${rest}`;
}
