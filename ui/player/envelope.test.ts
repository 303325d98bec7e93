// The envelope machine alone: what happens when movements, seeks, pauses, ends and the slider meet.
import { describe, expect, it } from 'vitest';
import {
  endFadeCourse,
  initialEnvelope,
  levelOf,
  shownOf,
  stepEnvelope,
  type Envelope,
  type EnvelopeEffect,
  type EnvelopeEvent,
} from './envelope';

/** Runs the events in order; answers the last state, every level written and every other effect. */
function run(events: Array<EnvelopeEvent | [EnvelopeEvent, number]>, start: Envelope = initialEnvelope(0.8, false)) {
  let env = start;
  const levels: number[] = [];
  const others: EnvelopeEffect[] = [];
  for (const item of events) {
    const [event, times] = Array.isArray(item) ? item : [item, 1];
    for (let k = 0; k < times; k++) {
      const result = stepEnvelope(env, event);
      env = result.env;
      for (const effect of result.effects) {
        if (effect.type === 'level') levels.push(effect.value);
        else others.push(effect);
      }
    }
  }
  return { env, levels, others };
}

const tick: EnvelopeEvent = { type: 'tick' };
const endFade: EnvelopeEvent = { type: 'endFade', step: 0, cap: null };
const falling = (levels: number[]) => levels.every((v, i) => i === 0 || v <= levels[i - 1] + 1e-12);

describe('the envelope', () => {
  it.each([
    {
      name: 'a slow start of 3 s rises in 30 steps to the user\'s volume',
      events: [{ type: 'slowStart', seconds: 3 } as EnvelopeEvent, [tick, 30] as [EnvelopeEvent, number]],
      check: (r: ReturnType<typeof run>) => {
        expect(r.levels.slice(1)).toHaveLength(30);
        expect(r.levels[1]).toBeCloseTo(0.8 / 30, 12);
        expect(levelOf(r.env)).toBe(0.8);
        expect(r.env.movement).toBe(null);
      },
    },
    {
      name: 'the end fade, then "Fade out": it takes over going down and ends the play',
      events: [endFade as EnvelopeEvent, [tick, 50], { type: 'manualFadeOut', ticks: null }, [tick, 200]] as Array<[EnvelopeEvent, number] | EnvelopeEvent>,
      check: (r: ReturnType<typeof run>) => {
        expect(falling(r.levels.slice(0, -1))).toBe(true);
        expect(r.others.filter((e) => e.type === 'manualFadeDone')).toHaveLength(1);
      },
    },
    {
      name: '"Fade out", then the end fade: the fade-out keeps the envelope',
      events: [{ type: 'manualFadeOut', ticks: null } as EnvelopeEvent, [tick, 10], endFade] as Array<[EnvelopeEvent, number] | EnvelopeEvent>,
      check: (r: ReturnType<typeof run>) => expect(r.env.movement?.kind).toBe('manualFade'),
    },
    {
      name: 'a seek back before the end fade: the full level at once',
      events: [endFade as EnvelopeEvent, [tick, 150], { type: 'seek', endFadeStep: null }] as Array<[EnvelopeEvent, number] | EnvelopeEvent>,
      check: (r: ReturnType<typeof run>) => {
        expect(levelOf(r.env)).toBe(0.8);
        expect(r.env.movement).toBe(null);
      },
    },
    {
      name: 'pause freezes the end fade and play resumes it',
      events: [endFade as EnvelopeEvent, [tick, 20], { type: 'pause' }, [tick, 50], { type: 'play' }, [tick, 20]] as Array<
        [EnvelopeEvent, number] | EnvelopeEvent
      >,
      check: (r: ReturnType<typeof run>) => {
        expect(r.env.movement).toMatchObject({ kind: 'endFade1', step: 40 });
        expect(r.others).toContainEqual({ type: 'timer', period: null });
        expect(r.others[r.others.length - 1]).toEqual({ type: 'timer', period: 100 });
      },
    },
    {
      name: 'the slider lowered during the end fade: the level and the slider at once, the fade going on from there',
      events: [endFade as EnvelopeEvent, [tick, 10], { type: 'slider', value: 0.2 }, [tick, 10]] as Array<
        [EnvelopeEvent, number] | EnvelopeEvent
      >,
      check: (r: ReturnType<typeof run>) => {
        expect(r.levels[10]).toBe(0.2);
        expect(falling(r.levels)).toBe(true);
        expect(r.levels[20]).toBeCloseTo(0.2 - (10 * (0.2 - 0.02)) / 190, 12);
        expect(shownOf(r.env)).toBe(r.levels[20]);
        // The user's volume is what the next load gives back.
        expect(r.env.user).toBe(0.8);
        expect(r.others.filter((e) => e.type === 'user')).toEqual([]);
      },
    },
    {
      name: 'the stop fade takes over a slow start from the level reached and is never replaced',
      events: [{ type: 'slowStart', seconds: 10 } as EnvelopeEvent, [tick, 20], { type: 'stopFade' }, { type: 'slowStart', seconds: 3 }, { type: 'manualFadeOut', ticks: null }, [tick, 30]] as Array<
        [EnvelopeEvent, number] | EnvelopeEvent
      >,
      check: (r: ReturnType<typeof run>) => {
        const after = r.levels.slice(20);
        expect(after[0]).toBeCloseTo(0.8 * 0.2, 12);
        expect(falling(after)).toBe(true);
        expect(r.others.filter((e) => e.type === 'stopFadeDone')).toHaveLength(1);
      },
    },
    {
      name: '"Fade out" while paused ends at once',
      events: [{ type: 'pause' } as EnvelopeEvent, { type: 'manualFadeOut', ticks: null }],
      check: (r: ReturnType<typeof run>) => expect(r.others).toContainEqual({ type: 'manualFadeDone' }),
    },
  ])('$name', ({ events, check }) => {
    check(run(events as Array<EnvelopeEvent | [EnvelopeEvent, number]>));
  });
});

describe('who owns the level in a range\'s last 20 s, and what the slider shows', () => {
  const slowStart = (seconds: number): EnvelopeEvent => ({ type: 'slowStart', seconds });

  it('the end fade takes over a slow start on its way up from the level heard, and fades to silence', () => {
    const r = run([slowStart(25), { type: 'play' }, [tick, 50], { type: 'endFade', step: 0, cap: null }, [tick, 240]]);
    const taken = (0.8 * 50) / 250;
    // The slow start's first write is its silence; its fiftieth step is the level taken over.
    expect(r.levels[50]).toBeCloseTo(taken, 12);
    // No step rises once the end fade owns the level; phase 1 ends at the floor, phase 2 at silence.
    expect(falling(r.levels.slice(50))).toBe(true);
    expect(r.levels[50 + 200]).toBeCloseTo(0.02, 12);
    expect(levelOf(r.env)).toBe(0);
    expect(r.env.movement).toEqual({ kind: 'faded' });
  });

  it('a seek into the last 20 s during a slow start: the end fade there, no higher than heard', () => {
    const r = run([slowStart(25), [tick, 30], { type: 'seek', endFadeStep: 100 }, [tick, 140]]);
    const heard = (0.8 * 30) / 250;
    expect(r.env.movement).toEqual({ kind: 'faded' });
    expect(r.levels[30]).toBeCloseTo(heard, 12);
    expect(r.levels[31]).toBeLessThan(heard);
    expect(falling(r.levels.slice(30))).toBe(true);
    expect(levelOf(r.env)).toBe(0);
  });

  it('a seek into the last 20 s at rest: the course there from the user\'s volume', () => {
    const r = run([{ type: 'seek', endFadeStep: 100 }]);
    expect(levelOf(r.env)).toBeCloseTo(endFadeCourse(0.8, 100), 12);
    expect(r.env.movement).toMatchObject({ kind: 'endFade1', step: 100 });
  });

  it('"Fade out" cancelled in the last 20 s: the end fade from the level heard, to silence', () => {
    const r = run([{ type: 'manualFadeOut', ticks: 220 }, [tick, 120], { type: 'cancelManualFadeOut', endFadeStep: 120 }, [tick, 120]]);
    const heard = r.levels[119];
    expect(r.levels.slice(120).every((v) => v <= heard)).toBe(true);
    expect(falling(r.levels.slice(119))).toBe(true);
    expect(levelOf(r.env)).toBe(0);
    expect(r.env.movement).toEqual({ kind: 'faded' });
  });

  it('the slider follows the slow start, the end fade and "Fade out", and not the stop fade', () => {
    // Slow start: the slider rises with the level, then rests at the user's volume.
    let r = run([slowStart(2), [tick, 10]]);
    expect(shownOf(r.env)).toBeCloseTo(0.4, 12);
    r = run([[tick, 10]], r.env);
    expect(shownOf(r.env)).toBe(null);
    // End fade: the slider goes down with it and reads 0 once it ran whole, until the next load.
    r = run([endFade, [tick, 240], { type: 'passEnded' }]);
    expect(shownOf(r.env)).toBe(0);
    r = run([{ type: 'restore' }], r.env);
    expect(shownOf(r.env)).toBe(null);
    expect(levelOf(r.env)).toBe(0.8);
    // "Fade out": the slider goes down with it and is back at the volume it began at.
    r = run([{ type: 'manualFadeOut', ticks: null }, [tick, 90]]);
    expect(shownOf(r.env)).toBeCloseTo(0.4, 12);
    r = run([[tick, 200]], r.env);
    expect(r.others).toContainEqual({ type: 'manualFadeDone' });
    expect(shownOf(r.env)).toBe(null);
    expect(r.env.level).toBe(0.8);
    // The stop fade: what is heard goes down, the slider stays.
    r = run([{ type: 'stopFade' }, [tick, 15]]);
    expect(levelOf(r.env)).toBeCloseTo(0.4, 12);
    expect(shownOf(r.env)).toBe(0.8);
  });

  it('the slider moved during "Fade out": faded from there, and the volume it began at comes back', () => {
    const r = run([{ type: 'manualFadeOut', ticks: null }, [tick, 10], { type: 'slider', value: 0.3 }, [tick, 1]]);
    expect(r.levels[10]).toBe(0.3);
    expect(r.levels[11]).toBeCloseTo(0.3 - 0.8 / 180, 12);
    const done = run([[tick, 200]], r.env);
    expect(done.others).toContainEqual({ type: 'manualFadeDone' });
    expect(done.env.level).toBe(0.8);
    expect(done.others.filter((e) => e.type === 'user')).toEqual([]);
  });

  it('the slider raised above the user\'s volume during a slow start ends it there: the user\'s volume', () => {
    const r = run([slowStart(10), [tick, 10], { type: 'slider', value: 0.9 }]);
    expect(r.env.movement).toBe(null);
    expect(r.others).toContainEqual({ type: 'user', value: 0.9 });
    expect(levelOf(r.env)).toBe(0.9);
  });
});
