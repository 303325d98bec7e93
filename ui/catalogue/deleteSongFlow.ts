// Deleting a catalogue song from the music screen: its rows and file (deleteSong.ts), then the
// player lets go of it: it leaves the queue, and when it is the player's song its load ends, its
// audio is released and the current item empties.
import { forgetDeletedSong } from '../player';
import { deleteSongWithFile, type SongFileOutcome, type SongToDelete } from './deleteSong';

/** Deletes the song (failing only when its rows cannot be deleted) and frees the player of it. */
export async function deleteSongAndRelease(song: SongToDelete): Promise<SongFileOutcome> {
  const outcome = await deleteSongWithFile(song);
  forgetDeletedSong(song.id);
  return outcome;
}
