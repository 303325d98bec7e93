// Deleting a catalogue song from the music screen: its rows and file (deleteSong.ts), then, when
// that song is the player's, the player lets go of it.
import { howlHolder, usePlayerStore } from '../player';
import { deleteSongWithFile, type SongFileOutcome, type SongToDelete } from './deleteSong';

/** Releases the player's audio and empties its current item when it holds the song. */
export function releasePlayerSong(songId: number): boolean {
  const player = usePlayerStore.getState();
  if (player.currentItem?.id !== songId) return false;
  howlHolder.cleanup();
  player.setCurrentItem(null);
  player.stopPlayback();
  return true;
}

/** Deletes the song (failing only when its rows cannot be deleted) and frees the player of it. */
export async function deleteSongAndRelease(song: SongToDelete): Promise<SongFileOutcome> {
  const outcome = await deleteSongWithFile(song);
  releasePlayerSong(song.id);
  return outcome;
}
