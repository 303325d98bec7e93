// The names a session gets outside the program: its folder, the files copied into it (so that a
// file browser lists them in play order with exercise, song and performer) and its RTF document.
import type { SessionItem } from '../sessions/data/types';

/** The name given to anything whose own name leaves nothing usable. */
export const UNNAMED = 'sin_nombre';

/**
 * A text usable as one file or folder name: the characters that separate or are refused in names
 * on some system become hyphens, runs of hyphens become one, and the ends lose their white space
 * and then their hyphens. An empty result, or one made only of dots ("." and ".." name folders of
 * their own), gives "sin_nombre".
 */
export function sanitizeFileName(text: string | null | undefined): string {
  const name = (text ?? '')
    .replace(/[\\/:*?"<>|]/g, '-')
    .replace(/-+/g, '-')
    .trim()
    .replace(/^-+|-+$/g, '');
  return name === '' || /^\.+$/.test(name) ? UNNAMED : name;
}

/** The folder a session is copied into, named after it. */
export function sessionFolderName(session: { name?: string | null }): string {
  return sanitizeFileName(session.name || UNNAMED);
}

/** The RTF document of a session, named after it. */
export function rtfFileName(sessionName: string | null | undefined): string {
  return `${sanitizeFileName(sessionName || UNNAMED)}.rtf`;
}

/**
 * The extension a copied file keeps: the source's own in lower case when its path ends with a dot
 * and letters or digits, otherwise ".mp3".
 */
export function audioExtension(path: string | null | undefined): string {
  const match = /\.[A-Za-z0-9]+$/.exec(path ?? '');
  return match ? match[0].toLowerCase() : '.mp3';
}

/** The stored path of an item's audio: the personal file's, or the catalogue location. */
export function itemSourceLocation(item: SessionItem): string {
  return (item.source === 'personal' ? item.ruta_personal : item.ubicacion) ?? '';
}

const firstNonEmpty = (...texts: Array<string | null | undefined>): string =>
  texts.find((text): text is string => typeof text === 'string' && text !== '') ?? '';

/**
 * The name of an item's copied file: its position (not padded), a blank, the exercise in capitals,
 * " - ", the song, the performer in parentheses when there is one, and the source's extension.
 * "3 CAMINAR - Vals (Ana).mp3".
 */
export function sessionCopyFileName(item: SessionItem): string {
  const position = sanitizeFileName(String(item.songOrder ?? 0));
  const alias = item.source === 'personal' ? item.alias_ejercicio : undefined;
  const exercise = sanitizeFileName(
    firstNonEmpty(item.aliasejercicio, alias, item.name, 'Sin ejercicio'),
  ).toUpperCase();
  const song = sanitizeFileName(firstNonEmpty(item.song, item.nombre, 'Sin tema'));
  const artist = (item.artist ?? '').trim() === '' ? '' : ` (${sanitizeFileName(item.artist)})`;
  return `${position} ${exercise} - ${song}${artist}${audioExtension(itemSourceLocation(item))}`;
}
