// Where the media element reads a song from.
//
// mediaSource(path) asks the host to open the song as a play reads it (host command
// "media_source", args { path }), and answers { url, size }:
//   - url: the song's file:// address (percent-encoded, from its resolved path, links followed)
//     when the file is a regular file below a folder the user picked through the host's dialogs
//     (the music root among them). The web view lets its media element load exactly that address,
//     and no other load of the page (img, fetch, XMLHttpRequest, CSS) reaches it. Set it as the
//     element's src; the page never reads the bytes.
//   - url: null when the file can be read but lies elsewhere (outside every picked folder, or in
//     the program's own data and cache folders), or when the web view cannot guard the load: the
//     page then plays it from an in-page copy of its bytes, as before.
//   - size: the file's length in bytes.
// It rejects with the host's plain error text, as read_file and file_exists do, when the file
// cannot be read (missing, no permission, a folder, a device): "No such file or directory (os
// error 2)", "Is a directory (os error 21)", ...; and with "La ruta no es absoluta: ..." for a
// relative path.
import { invoke } from './invoke';

export interface MediaSource {
  /** The file:// address the media element may load, or null to play from a copy. */
  url: string | null;
  /** The file's length in bytes. */
  size: number;
}

export async function mediaSource(path: string): Promise<MediaSource> {
  const answer = await invoke<{ url?: unknown; size?: unknown }>('media_source', { path });
  return {
    url: typeof answer.url === 'string' ? answer.url : null,
    size: typeof answer.size === 'number' ? answer.size : 0,
  };
}
