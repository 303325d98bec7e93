// The envelope machine alone: what happens when movements, seeks, pauses, ends and the slider meet.
import { describe, expect, it } from 'vitest';
import { initialEnvelope, levelOf, stepEnvelope, type Envelope, type EnvelopeEffect, type EnvelopeEvent } from './envelope';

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
      events: [{ type: 'endFade' } as EnvelopeEvent, [tick, 50], { type: 'manualFadeOut' }, [tick, 200]] as Array<[EnvelopeEvent, number] | EnvelopeEvent>,
      check: (r: ReturnType<typeof run>) => {
        expect(falling(r.levels.slice(0, -1))).toBe(true);
        expect(r.others.filter((e) => e.type === 'manualFadeDone')).toHaveLength(1);
      },
    },
    {
      name: '"Fade out", then the end fade: the fade-out keeps the envelope',
      events: [{ type: 'manualFadeOut' } as EnvelopeEvent, [tick, 10], { type: 'endFade' }] as Array<[EnvelopeEvent, number] | EnvelopeEvent>,
      check: (r: ReturnType<typeof run>) => expect(r.env.movement?.kind).toBe('manualFade'),
    },
    {
      name: 'a seek back before the end fade: the full level at once',
      events: [{ type: 'endFade' } as EnvelopeEvent, [tick, 150], { type: 'seek', endFadeStep: null }] as Array<[EnvelopeEvent, number] | EnvelopeEvent>,
      check: (r: ReturnType<typeof run>) => {
        expect(levelOf(r.env)).toBe(0.8);
        expect(r.env.movement).toBe(null);
      },
    },
    {
      name: 'pause freezes the end fade and play resumes it',
      events: [{ type: 'endFade' } as EnvelopeEvent, [tick, 20], { type: 'pause' }, [tick, 50], { type: 'play' }, [tick, 20]] as Array<
        [EnvelopeEvent, number] | EnvelopeEvent
      >,
      check: (r: ReturnType<typeof run>) => {
        expect(r.env.movement).toMatchObject({ kind: 'endFade1', step: 40 });
        expect(r.others).toContainEqual({ type: 'timer', period: null });
        expect(r.others[r.others.length - 1]).toEqual({ type: 'timer', period: 100 });
      },
    },
    {
      name: 'the slider lowered during the end fade lowers the level at once',
      events: [{ type: 'endFade' } as EnvelopeEvent, [tick, 10], { type: 'volume', user: 0.2, muted: false }] as Array<
        [EnvelopeEvent, number] | EnvelopeEvent
      >,
      check: (r: ReturnType<typeof run>) => expect(r.levels[r.levels.length - 1]).toBeLessThanOrEqual(0.2),
    },
    {
      name: 'the stop fade takes over a slow start from the level reached and is never replaced',
      events: [{ type: 'slowStart', seconds: 10 } as EnvelopeEvent, [tick, 20], { type: 'stopFade' }, { type: 'slowStart', seconds: 3 }, { type: 'manualFadeOut' }, [tick, 30]] as Array<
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
      events: [{ type: 'pause' } as EnvelopeEvent, { type: 'manualFadeOut' }],
      check: (r: ReturnType<typeof run>) => expect(r.others).toContainEqual({ type: 'manualFadeDone' }),
    },
  ])('$name', ({ events, check }) => {
    check(run(events as Array<EnvelopeEvent | [EnvelopeEvent, number]>));
  });
});
