import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { Debouncer } from './debounce';

describe('Debouncer', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it.each([
    { name: 'runs only the last of a burst, after the delay', steps: ['a', 'b', 'wait'], ran: ['b'] },
    { name: 'waits again after each call', steps: ['a', 'half', 'b', 'half'], ran: [] },
    { name: 'drops the waiting call on cancel', steps: ['a', 'cancel', 'wait'], ran: [] },
    { name: 'runs the waiting call at once on flush, and only once', steps: ['a', 'flush', 'wait'], ran: ['a'] },
    { name: 'flush with nothing waiting runs nothing', steps: ['flush', 'wait'], ran: [] },
  ])('$name', ({ steps, ran }) => {
    const debouncer = new Debouncer(300);
    const runs: string[] = [];
    for (const step of steps) {
      if (step === 'wait') vi.advanceTimersByTime(300);
      else if (step === 'half') vi.advanceTimersByTime(200);
      else if (step === 'cancel') debouncer.cancel();
      else if (step === 'flush') debouncer.flush();
      else debouncer.schedule(() => runs.push(step));
    }
    expect(runs).toEqual(ran);
  });

  it('answers whether a call was waiting when cancelled', () => {
    const debouncer = new Debouncer(300);
    expect(debouncer.cancel()).toBe(false);
    debouncer.schedule(() => undefined);
    expect(debouncer.cancel()).toBe(true);
    expect(debouncer.cancel()).toBe(false);
  });
});
