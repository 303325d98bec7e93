// Deleting a catalogue song as the delete dialog does it: its rows first, then its audio file.
// The file goes only when its path lies below the music root and no other song names the same
// location, so that no stored location can remove a file outside the root or one still in use.
import { getDb } from '../db';
import { confirmMusicRootFor, getMusicBasePath, musicPathInsideRoot } from '../music/musicPaths';
import { invoke } from '../platform/invoke';
import { deleteTema, locationSharedByOtherSong } from './songEdits';

const WARNING = '[DeleteSongModal] No se pudo borrar el archivo:';

/** What became of the song's file. */
export type SongFileOutcome =
  | 'deleted'
  | 'no-location'
  | 'no-root'
  | 'outside-root'
  | 'shared'
  | 'failed';

export interface SongToDelete {
  id: number;
  ubicacion: string | null | undefined;
}

/**
 * Deletes the song's session items, links and row; a failure there rejects and nothing further is
 * done. Then removes its file when that is safe. No step after the rows undoes or stops the
 * deletion: a file that cannot be removed is logged as a warning.
 */
export async function deleteSongWithFile(song: SongToDelete): Promise<SongFileOutcome> {
  await deleteTema(song.id);
  const location = song.ubicacion ?? '';
  if (location.trim() === '') return 'no-location';
  try {
    const root = await getMusicBasePath();
    if (!root) return 'no-root';
    const path = musicPathInsideRoot(root, location);
    if (path === null) {
      console.warn(WARNING, `la ubicación queda fuera de la carpeta de música: ${location}`);
      return 'outside-root';
    }
    if (await locationSharedByOtherSong(await getDb(), song.id, location)) return 'shared';
    if (!(await confirmMusicRootFor(root, path))) {
      console.warn(WARNING, `la carpeta de música no está autorizada: ${root}`);
      return 'failed';
    }
    await invoke('delete_file', { path });
    return 'deleted';
  } catch (error) {
    console.warn(WARNING, error);
    return 'failed';
  }
}
