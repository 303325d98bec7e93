// Waits for a burst of calls to stop (typing in a search box, dragging a column edge) and then
// runs only the last one.
import { useState } from 'react';

export class Debouncer {
  private timer: ReturnType<typeof setTimeout> | null = null;
  private waiting: (() => void) | null = null;

  constructor(private readonly delayMs: number) {}

  /** Runs `run` once no other call came for the delay, in place of the one still waiting. */
  schedule(run: () => void): void {
    this.cancel();
    this.waiting = run;
    this.timer = setTimeout(() => this.flush(), this.delayMs);
  }

  /** Drops the call still waiting; answers whether there was one. */
  cancel(): boolean {
    const had = this.timer !== null;
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
    this.waiting = null;
    return had;
  }

  /** Runs the call still waiting at once, if there is one. */
  flush(): void {
    const run = this.waiting;
    this.cancel();
    run?.();
  }
}

/** One Debouncer for the life of a component. It is not cancelled on unmount: callers decide. */
export function useDebouncer(delayMs: number): Debouncer {
  const [debouncer] = useState(() => new Debouncer(delayMs));
  return debouncer;
}
