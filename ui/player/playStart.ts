// How a screen starts a play: it claims the play, checks the song's file (which can take a while
// for a large song on a slow drive), and only then asks the player for it with its queue. Stop,
// another play or a move through the queue from the bar while the check runs makes the claim
// stale, so that what the user did last always wins. The screen draws what the click changed (the
// selected row, the focused item) only once the song's load has begun: the player sets the
// audio's source inside the request, and the page's drawing comes after it, never between the
// click and the sound.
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
  /**
   * What the screen draws for the click (its selection): once the play was asked for, or once the
   * check refused it; not when the claim went stale (what the user did since draws its own).
   */
  drawn?: () => void;
}

/** Claims, checks and starts a play; answers whether the player was asked to play the item. */
export async function startPlay(start: PlayStart): Promise<boolean> {
  const claim = claimPlayIntent();
  const stillWanted = () => isPlayIntentCurrent(claim);
  const passed = await start.check(stillWanted);
  if (!stillWanted()) return false;
  if (passed) {
    const { list, index } = start.queue();
    const player = usePlayerStore.getState();
    player.requestPlay(start.item);
    player.setQueue(list);
    player.setCurrentIndex(index);
  }
  start.drawn?.();
  return passed;
}
