// The audio's level as one pure state machine. The level heard is the user's volume times one
// envelope (a share from 0 to 1), and exactly one movement owns the envelope at a time: the slow
// start, the end fade of a range (phase 1 and phase 2), the manual fade-out or the stop fade.
// `step` answers the next state and what the engine must carry out; timers and the audio only feed
// events in and carry the effects out, so every meeting of movements, seeks, pauses and ends is
// decided here, in one table:
//
// | event            | none / slow start              | end fade              | manual fade-out   | stop fade |
// |------------------|--------------------------------|-----------------------|-------------------|-----------|
// | slow start       | starts from silence            | -                     | -                 | -         |
// | end fade         | starts from the share heard    | ignored               | ignored (it owns) | ignored   |
// | manual fade-out  | starts from the level heard    | takes over, going down| ignored           | ignored   |
// | stop fade        | starts from the share heard    | takes over            | takes over        | ignored   |
// | seek             | the share the position calls for (end fade region only) | restarts at the position | unchanged | unchanged |
// | pause / play     | freezes / resumes the running movement (its timer stops and starts again)            |
// | end of the pass  | ends the movement              | ends the movement     | ends the play     | -         |
// | user's volume    | followed at once (level = volume times share); a manual fade-out fades from it  |
//
// A movement that goes down never rises: each of its steps takes the lower of its course and the
// share reached, and none that rises replaces it.

// Timings.
export const STOP_FADE_PERIOD_MS = 50;
export const STOP_FADE_STEPS = 30;
export const SLOW_START_PERIOD_MS = 100;
export const SLOW_START_STEPS_PER_SECOND = 10;
export const END_FADE_LEAD_SECONDS = 20;
export const END_FADE_TAIL_SECONDS = 2;
export const END_FADE_PHASE1_PERIOD_MS = 100;
export const END_FADE_PHASE1_STEPS = 200;
export const END_FADE_FLOOR = 0.02;
export const END_FADE_PHASE2_PERIOD_MS = 50;
export const END_FADE_PHASE2_STEPS = 40;
export const MANUAL_FADE_PERIOD_MS = 100;
export const MANUAL_FADE_LINEAR_TICKS = 180;
export const MANUAL_FADE_MAX_TICKS = 200;
export const MANUAL_FADE_SILENT = 0.001;

export type Movement =
  | { kind: 'slowStart'; step: number; steps: number }
  /** `from` is the share when the fade began, `floor` the share of 0.02 at the user's volume then. */
  | { kind: 'endFade1'; step: number; from: number; floor: number }
  | { kind: 'endFade2'; step: number; from: number }
  /** Absolute levels: `from` the level heard when it began, `level` the level reached. */
  | { kind: 'manualFade'; tick: number; from: number; level: number }
  | { kind: 'stopFade'; step: number; from: number };

export interface Envelope {
  /** The share of the user's volume heard, 0..1. */
  share: number;
  movement: Movement | null;
  /** The audio is paused: the movement's timer is stopped and its course frozen. */
  paused: boolean;
  /** The user's volume (the slider, or while muted what unmuting restores). */
  user: number;
  muted: boolean;
}

export type EnvelopeEvent =
  | { type: 'slowStart'; seconds: number }
  | { type: 'endFade' }
  /** `silent`: the audio is not playing (paused, or its pass is over): nothing to fade. */
  | { type: 'manualFadeOut'; silent?: boolean }
  | { type: 'stopFade' }
  /** The audio moved to a position; `endFadeStep` is the step of phase 1 that position calls for, null outside the fade's region. */
  | { type: 'seek'; endFadeStep: number | null }
  | { type: 'pause' }
  | { type: 'play' }
  | { type: 'tick' }
  | { type: 'passEnded' }
  /** A new pass through the song from its start: full level, no movement. */
  | { type: 'newPass' }
  | { type: 'cancelManualFadeOut' }
  | { type: 'volume'; user: number; muted: boolean };

export type EnvelopeEffect =
  /** Set the audio's volume. */
  | { type: 'level'; value: number }
  /** Run the movement timer at this period, or stop it (null). */
  | { type: 'timer'; period: number | null }
  /** The manual fade-out has faded out: stop the audio, go idle. */
  | { type: 'manualFadeDone' }
  /** The stop fade is over: release the audio. */
  | { type: 'stopFadeDone' };

export const initialEnvelope = (user: number, muted: boolean): Envelope => ({
  share: 1,
  movement: null,
  paused: false,
  user,
  muted,
});

/** The level heard: 0 while muted; a manual fade-out's own level; else the user's volume times the share. */
export function levelOf(env: Envelope): number {
  if (env.muted) return 0;
  if (env.movement?.kind === 'manualFade') return Math.min(env.user, env.movement.level);
  return env.user * env.share;
}

export function periodOf(movement: Movement | null): number | null {
  switch (movement?.kind) {
    case 'slowStart':
      return SLOW_START_PERIOD_MS;
    case 'endFade1':
      return END_FADE_PHASE1_PERIOD_MS;
    case 'endFade2':
      return END_FADE_PHASE2_PERIOD_MS;
    case 'manualFade':
      return MANUAL_FADE_PERIOD_MS;
    case 'stopFade':
      return STOP_FADE_PERIOD_MS;
    default:
      return null;
  }
}

/** Whether a movement that lowers the level owns the envelope. */
export const isGoingDown = (movement: Movement | null) =>
  movement !== null && movement.kind !== 'slowStart';

const endFadeCourse = (m: { from: number; floor: number }, k: number) =>
  Math.max(m.floor, m.from - (k * (m.from - m.floor)) / END_FADE_PHASE1_STEPS);

type Result = { env: Envelope; effects: EnvelopeEffect[] };

// The state with `movement`, with the effects that bring the audio and the timer to it.
function become(env: Envelope, next: Partial<Envelope>, extra: EnvelopeEffect[] = []): Result {
  const after = { ...env, ...next };
  const effects: EnvelopeEffect[] = [];
  if (levelOf(after) !== levelOf(env) || 'share' in next || 'movement' in next) {
    effects.push({ type: 'level', value: levelOf(after) });
  }
  const period = after.paused ? null : periodOf(after.movement);
  const before = env.paused ? null : periodOf(env.movement);
  // A movement of another kind starts its own course: its timer starts afresh.
  const newKind = 'movement' in next && after.movement?.kind !== env.movement?.kind;
  if (period !== before || (newKind && period !== null)) {
    effects.push({ type: 'timer', period });
  }
  return { env: after, effects: [...effects, ...extra] };
}

function tick(env: Envelope): Result {
  const m = env.movement;
  if (env.paused || m === null) return { env, effects: [] };
  switch (m.kind) {
    case 'slowStart': {
      const step = m.step + 1;
      if (step >= m.steps) return become(env, { share: 1, movement: null });
      return become(env, { share: Math.min(1, step / m.steps), movement: { ...m, step } });
    }
    case 'endFade1': {
      const step = m.step + 1;
      const share = Math.min(env.share, endFadeCourse(m, step));
      if (step >= END_FADE_PHASE1_STEPS) {
        return become(env, { share, movement: { kind: 'endFade2', step: 0, from: share } });
      }
      return become(env, { share, movement: { ...m, step } });
    }
    case 'endFade2': {
      const step = m.step + 1;
      const share = Math.min(env.share, Math.max(0, m.from - (k2(step) * m.from)));
      // After its last step the fade holds the silence it reached: the range ends by itself.
      if (step >= END_FADE_PHASE2_STEPS) return become(env, { share, movement: null });
      return become(env, { share, movement: { ...m, step } });
    }
    case 'manualFade': {
      const tick = m.tick + 1;
      const next =
        tick <= MANUAL_FADE_LINEAR_TICKS ? m.level - m.from / MANUAL_FADE_LINEAR_TICKS : m.level - m.level / 20;
      const level = Math.max(0, next);
      if (next <= MANUAL_FADE_SILENT || tick >= MANUAL_FADE_MAX_TICKS) {
        // Faded out: the audio stops at silence; when it plays again it plays at the full level.
        const r = become(env, { movement: { ...m, tick, level } });
        return { env: { ...r.env, movement: null, share: 1 }, effects: [...r.effects, { type: 'timer', period: null }, { type: 'manualFadeDone' }] };
      }
      return become(env, { movement: { ...m, tick, level } });
    }
    case 'stopFade': {
      const step = m.step + 1;
      const share = m.from * (1 - step / STOP_FADE_STEPS);
      if (step >= STOP_FADE_STEPS || share <= 0) {
        return { env: { ...env, share: 0, movement: null }, effects: [{ type: 'timer', period: null }, { type: 'stopFadeDone' }] };
      }
      return become(env, { share, movement: { ...m, step } });
    }
  }
}

const k2 = (step: number) => step / END_FADE_PHASE2_STEPS;

/** The next state of the envelope after `event`, and what the engine must carry out. */
export function stepEnvelope(env: Envelope, event: EnvelopeEvent): Result {
  const m = env.movement;
  switch (event.type) {
    case 'tick':
      return tick(env);
    case 'slowStart': {
      const steps = Math.round(event.seconds * SLOW_START_STEPS_PER_SECOND);
      if (m?.kind === 'stopFade' || steps <= 0) return { env, effects: [] };
      return become(env, { share: 0, movement: { kind: 'slowStart', step: 0, steps } });
    }
    case 'endFade': {
      if (m !== null && m.kind !== 'slowStart') return { env, effects: [] };
      if (env.user <= 0 || env.share <= 0) return { env, effects: [] };
      const floor = Math.min(1, END_FADE_FLOOR / env.user);
      return become(env, { movement: { kind: 'endFade1', step: 0, from: env.share, floor } });
    }
    case 'manualFadeOut': {
      if (m?.kind === 'manualFade' || m?.kind === 'stopFade') return { env, effects: [] };
      // From the level heard, whatever it is (silence at the very start of a slow start too).
      const from = env.muted ? env.user * env.share : levelOf(env);
      const r = become(env, { movement: { kind: 'manualFade', tick: 0, from, level: from } });
      // While paused nothing sounds: the fade-out is over at once.
      if (env.paused || event.silent) {
        return { env: { ...r.env, movement: null, share: 1 }, effects: [{ type: 'timer', period: null }, { type: 'manualFadeDone' }] };
      }
      return r;
    }
    case 'cancelManualFadeOut':
      if (m?.kind !== 'manualFade') return { env, effects: [] };
      return become(env, { share: 1, movement: null });
    case 'stopFade': {
      if (m?.kind === 'stopFade') return { env, effects: [] };
      const from = levelOf(env) > 0 && env.user > 0 ? levelOf(env) / env.user : 0;
      return become({ ...env, paused: false }, { share: from, movement: { kind: 'stopFade', step: 0, from } });
    }
    case 'seek': {
      if (m?.kind !== 'endFade1' && m?.kind !== 'endFade2' && m !== null) return { env, effects: [] };
      if (event.endFadeStep === null) {
        // Back before the fade (also after it ran to silence): the full level again.
        if (m === null && env.share === 1) return { env, effects: [] };
        return become(env, { share: 1, movement: null });
      }
      const floor = env.user > 0 ? Math.min(1, END_FADE_FLOOR / env.user) : 1;
      const step = Math.max(0, Math.min(END_FADE_PHASE1_STEPS - 1, event.endFadeStep));
      const fade = { kind: 'endFade1' as const, step, from: 1, floor };
      return become(env, { share: endFadeCourse(fade, step), movement: fade });
    }
    case 'pause':
      if (env.paused) return { env, effects: [] };
      return become(env, { paused: true });
    case 'play':
      if (!env.paused) return { env, effects: [] };
      return become(env, { paused: false });
    case 'passEnded':
      if (m?.kind === 'stopFade') return { env, effects: [] };
      return become(env, { movement: null });
    case 'newPass':
      return become(env, { share: 1, movement: null, paused: false });
    case 'volume': {
      if (m?.kind === 'manualFade' && !event.muted && event.user !== env.user) {
        // The fade-out goes on from the volume the user chose.
        return become(env, { user: event.user, muted: event.muted, movement: { ...m, level: event.user } });
      }
      return become(env, { user: event.user, muted: event.muted });
    }
  }
}
