// How a screen starts a play: it claims the play, checks the song's file (which can take a while
// for a large song on a slow drive), and only then asks the player for it with its queue. Stop,
// another play or a move through the queue from the bar while the check runs makes the claim
// stale, so that what the user did last always wins.
import type { MusicItem } from '../music/types';
import { claimPlayIntent, isPlayIntentCurrent } from './engineState';
import { usePlayerStore } from './playerStore';

export interface PlayStart {
  item: MusicItem;
  /**
   * Checks the song's file and tells the user what is wrong (toasts, missing marks); answers
   * whether the play may go on. `stillWanted` tells whether the claim still holds.
   */
  check: (stillWanted: () => boolean) => Promise<boolean>;
  /** The list played from and the item's position in it, taken once the check has passed. */
  queue: () => { list: MusicItem[]; index: number };
}

/** Claims, checks and starts a play; answers whether the player was asked to play the item. */
export async function startPlay(start: PlayStart): Promise<boolean> {
  const claim = claimPlayIntent();
  const stillWanted = () => isPlayIntentCurrent(claim);
  if (!(await start.check(stillWanted)) || !stillWanted()) return false;
  const { list, index } = start.queue();
  const player = usePlayerStore.getState();
  player.requestPlay(start.item);
  player.setQueue(list);
  player.setCurrentIndex(index);
  return true;
}
