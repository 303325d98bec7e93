// Fixtures of the playlist import tests, written at test time: iTunes library files whose
// locations name generated audio, and Winamp media-library folders.
import { mkdirSync, mkdtempSync, writeFileSync } from 'node:fs';
import { homedir } from 'node:os';
import { join } from 'node:path';

/**
 * A new folder for audio that an iTunes library can name by a native path: the library reader
 * keeps locations under /home/, /media/ and /mnt/ as they are and turns every other one into a
 * Windows path. The user's home when it lies there, else the first of those roots that can be
 * written.
 */
export function nativeMusicFolder(prefix: string): string {
  const roots = homedir().startsWith('/home/') ? [homedir()] : [];
  roots.push('/home', '/mnt', '/media');
  for (const root of roots) {
    try {
      return mkdtempSync(join(root, `.${prefix}`));
    } catch {
      // Not writable here: try the next root.
    }
  }
  throw new Error('no hay carpeta escribible bajo /home, /mnt ni /media para el audio de prueba');
}

export interface LibraryTrack {
  id: number;
  name?: string;
  artist?: string;
  totalTimeMs?: number;
  /** A native path, written as a file:// URL with its characters percent-encoded. */
  path?: string;
  dateAdded?: string;
}

export interface LibraryPlaylist {
  name: string;
  trackIds: number[];
  master?: boolean;
}

const escapeXml = (text: string) => text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
const key = (name: string) => `<key>${escapeXml(name)}</key>`;
const text = (name: string, value: string) => `${key(name)}<string>${escapeXml(value)}</string>`;
const fileUrl = (path: string) => 'file://' + path.split('/').map(encodeURIComponent).join('/');

/** An iTunes library file (XML property list) of the tracks and playlists. */
export function itunesLibraryXml(tracks: readonly LibraryTrack[], playlists: readonly LibraryPlaylist[]): string {
  const trackDicts = tracks.map((t) => {
    const fields = [
      `${key('Track ID')}<integer>${t.id}</integer>`,
      t.name !== undefined ? text('Name', t.name) : '',
      t.artist !== undefined ? text('Artist', t.artist) : '',
      t.totalTimeMs !== undefined ? `${key('Total Time')}<integer>${t.totalTimeMs}</integer>` : '',
      t.path !== undefined ? text('Location', fileUrl(t.path)) : '',
      t.dateAdded !== undefined ? `${key('Date Added')}<date>${t.dateAdded}</date>` : '',
    ];
    return `${key(String(t.id))}<dict>${fields.join('')}</dict>`;
  });
  const playlistDicts = playlists.map((p) => {
    const items = p.trackIds.map((id) => `<dict>${key('Track ID')}<integer>${id}</integer></dict>`);
    return `<dict>${text('Name', p.name)}${p.master ? `${key('Master')}<true/>` : ''}${key('Playlist Items')}<array>${items.join('')}</array></dict>`;
  });
  return [
    '<?xml version="1.0" encoding="UTF-8"?>',
    '<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">',
    '<plist version="1.0"><dict>',
    `${key('Major Version')}<integer>1</integer>`,
    `${key('Tracks')}<dict>${trackDicts.join('')}</dict>`,
    `${key('Playlists')}<array>${playlistDicts.join('')}</array>`,
    '</dict></plist>',
  ].join('\n');
}

export interface WinampFixturePlaylist {
  filename: string;
  title: string;
  /** The playlist file's lines (written with Windows line breaks). */
  lines: string[];
}

/**
 * A Winamp media-library folder: "playlists.xml" in UTF-16LE with its byte-order mark, and one
 * playlist file per entry.
 */
export function writeWinampLibrary(folder: string, playlists: readonly WinampFixturePlaylist[]): void {
  mkdirSync(folder, { recursive: true });
  const entries = playlists.map(
    (p) => `<playlist filename="${escapeXml(p.filename)}" title="${escapeXml(p.title).replace(/"/g, '&quot;')}" songs="${p.lines.length}"/>`,
  );
  const index = `<?xml version="1.0" encoding="UTF-16"?>\r\n<playlists playlists="${playlists.length}">\r\n${entries.join('\r\n')}\r\n</playlists>\r\n`;
  writeFileSync(join(folder, 'playlists.xml'), Buffer.concat([Buffer.from([0xff, 0xfe]), Buffer.from(index, 'utf16le')]));
  for (const p of playlists) writeFileSync(join(folder, p.filename), p.lines.join('\r\n') + '\r\n', 'utf8');
}
