// The audio's level as one pure state machine. Two values are kept apart: the user's volume (what
// the user chose, what every movement gives back) and the level, the player's volume as the slider
// shows it while a movement moves it. Exactly one movement owns the level at a time: the slow
// start, the end fade of a range (phase 1 and phase 2), the manual fade-out or the stop fade. What
// is heard is the level, except while muted (silence) and during the stop fade, which lowers only
// what is heard and never moves the slider. `step` answers the next state and what the engine must
// carry out; timers and the audio only feed events in and carry the effects out, so every meeting
// of movements, seeks, pauses and ends is decided here, in one table:
//
// | event            | none / slow start                  | end fade                 | manual fade-out        | stop fade |
// |------------------|------------------------------------|--------------------------|------------------------|-----------|
// | slow start       | rises from silence                 | -                        | -                      | -         |
// | end fade         | takes over from the level heard    | ignored                  | ignored (it owns)      | ignored   |
// | manual fade-out  | starts from the level heard        | takes over, going down   | ignored                | ignored   |
// | stop fade        | starts from what is heard          | takes over               | takes over             | ignored   |
// | seek             | in a range's last 20 s the end fade's course there (a slow start: no higher than heard) | restarts at the position | faster, to end by the range's end | unchanged |
// | cancel fade-out  | -                                  | -                        | the user's volume; in a range's last 20 s the end fade from the level heard | - |
// | pause / play     | freezes / resumes the running movement (its timer stops and starts again)                          |
// | end of the pass  | the user's volume                  | holds the level reached  | the user's volume      | -         |
// | next load        | the user's volume (an end fade's level is held until then)                                        |
// | slider           | the level and the user's volume    | goes on from the new level | goes on from the new level | the user's volume |
// | mute             | silence, whatever the movement; unmuted, the level again                                         |
//
// A movement that goes down never rises: each of its steps takes the lower of its course and the
// level reached, and none that rises replaces it. A movement the slider moved goes on from where
// the user put it, and gives back at its end what it would have given back (a slow start rises to
// the user's volume; a manual fade-out gives the user's volume back; an end fade's level stays
// until the next load).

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
/** The end fade's steps, both phases: a position in them is 0 to this. */
export const END_FADE_STEPS = END_FADE_PHASE1_STEPS + END_FADE_PHASE2_STEPS;
export const MANUAL_FADE_PERIOD_MS = 100;
export const MANUAL_FADE_LINEAR_TICKS = 180;
export const MANUAL_FADE_MAX_TICKS = 200;
export const MANUAL_FADE_SILENT = 0.001;

export type Movement =
  /** Rises from `from` (at step `k0`) to the user's volume at step `steps`. */
  | { kind: 'slowStart'; step: number; steps: number; k0: number; from: number }
  /** Falls from `from` (at step `k0`) to the floor at step 200. */
  | { kind: 'endFade1'; step: number; k0: number; from: number }
  /** Falls from `from` (at step `k0`) to silence at step 40. */
  | { kind: 'endFade2'; step: number; k0: number; from: number }
  /** The end fade ran: its level is held, with no timer, until the next load or a new pass. */
  | { kind: 'faded' }
  /** Each tick lowers the level by `rate` (a 180th of where it began), later by a 20th of itself. */
  | { kind: 'manualFade'; tick: number; rate: number }
  /** Lowers what is heard from `from`; `after` is what the level becomes once it is over. */
  | { kind: 'stopFade'; step: number; from: number; heard: number; after: 'faded' | null };

export interface Envelope {
  /** The player's volume as the slider shows it, 0..1. */
  level: number;
  movement: Movement | null;
  /** The audio is paused: the movement's timer is stopped and its course frozen. */
  paused: boolean;
  /** The user's volume (the slider at rest, or while muted what unmuting restores). */
  user: number;
  muted: boolean;
}

export type EnvelopeEvent =
  /** The slow start of a new audio, waiting for its first play. */
  | { type: 'slowStart'; seconds: number }
  /**
   * The end fade begins at `step` of its course (0 to 240: phase 1, then phase 2), from the level
   * heard, or no higher than `cap`.
   */
  | { type: 'endFade'; step: number; cap: number | null }
  /** The position calls for at least this step of the end fade: one that fell behind catches up. */
  | { type: 'endFadeSync'; step: number }
  /**
   * `silent`: the audio is not playing (paused, or its pass is over): nothing to fade. `ticks`: the
   * range ends after this many ticks, and the fade-out is over by then.
   */
  | { type: 'manualFadeOut'; silent?: boolean; ticks: number | null }
  /** The range now ends after this many ticks: a fade-out that runs is over by then. */
  | { type: 'deadline'; ticks: number }
  | { type: 'stopFade' }
  /** The audio moved to a position; `endFadeStep` is the step of the end fade it calls for, null outside its region. */
  | { type: 'seek'; endFadeStep: number | null }
  | { type: 'pause' }
  | { type: 'play' }
  | { type: 'tick' }
  | { type: 'passEnded' }
  /** A new pass through the song from its start: the user's volume, no movement. */
  | { type: 'newPass' }
  /** A new load: the user's volume (the level an end fade left is given back). */
  | { type: 'restore' }
  /** `endFadeStep`: the position is in a range's last 20 s, at this step of its end fade. */
  | { type: 'cancelManualFadeOut'; endFadeStep: number | null }
  /** The user's volume or the mute changed. */
  | { type: 'volume'; user: number; muted: boolean }
  /**
   * The slider moved to `value` (0..1). `inPass`: the range whose end fade ran is still playing
   * (its last seconds): the fade keeps the level, now where the user put it.
   */
  | { type: 'slider'; value: number; inPass?: boolean };

export type EnvelopeEffect =
  /** Set the audio's volume. */
  | { type: 'level'; value: number }
  /** Run the movement timer at this period, or stop it (null). */
  | { type: 'timer'; period: number | null }
  /** The user's volume is now this (a move of the slider at rest): the player's volume takes it. */
  | { type: 'user'; value: number }
  /** The manual fade-out has faded out: stop the audio, go idle. */
  | { type: 'manualFadeDone' }
  /** The stop fade is over: release the audio. */
  | { type: 'stopFadeDone' };

export const initialEnvelope = (user: number, muted: boolean): Envelope => ({
  level: user,
  movement: null,
  paused: false,
  user,
  muted,
});

/** What is heard: silence while muted; during the stop fade its own level; else the level. */
export function levelOf(env: Envelope): number {
  if (env.muted) return 0;
  if (env.movement?.kind === 'stopFade') return env.movement.heard;
  return env.level;
}

/** The slider's value while a movement holds it away from the user's volume, else null. */
export const shownOf = (env: Envelope): number | null =>
  env.movement === null && env.level === env.user ? null : env.level;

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

const isEndFade = (movement: Movement | null) =>
  movement?.kind === 'endFade1' || movement?.kind === 'endFade2' || movement?.kind === 'faded';

/** Step `k` of a course from `from` at step `k0` down to `to` at step `steps`. */
const courseDown = (from: number, k0: number, to: number, steps: number, k: number) =>
  Math.max(to, from - ((k - k0) * (from - to)) / Math.max(1, steps - k0));

/** The level of phase 1 at step `k`, for a fade from the user's volume begun at step 0. */
export const endFadeCourse = (user: number, k: number) =>
  Math.min(user, courseDown(user, 0, END_FADE_FLOOR, END_FADE_PHASE1_STEPS, k));

// The end fade at step `at` of its whole course (0 to 240), from `from`: on the course from the
// user's volume where that is no higher than `from`, else from `from` down to the floor.
function endFadeAt(at: number, from: number, user: number): { level: number; movement: Movement } {
  if (at < END_FADE_PHASE1_STEPS) {
    const course = endFadeCourse(user, at);
    if (from >= course) return { level: course, movement: { kind: 'endFade1', step: at, k0: 0, from: user } };
    return { level: from, movement: { kind: 'endFade1', step: at, k0: at, from } };
  }
  const step = Math.min(END_FADE_PHASE2_STEPS - 1, at - END_FADE_PHASE1_STEPS);
  const start = Math.min(from, END_FADE_FLOOR);
  return { level: start, movement: { kind: 'endFade2', step, k0: step, from: start } };
}

type Result = { env: Envelope; effects: EnvelopeEffect[] };

// The state with `next`, with the effects that bring the audio and the timer to it.
function become(env: Envelope, next: Partial<Envelope>, extra: EnvelopeEffect[] = []): Result {
  const after = { ...env, ...next };
  const effects: EnvelopeEffect[] = [];
  if (levelOf(after) !== levelOf(env)) effects.push({ type: 'level', value: levelOf(after) });
  const period = after.paused ? null : periodOf(after.movement);
  const before = env.paused ? null : periodOf(env.movement);
  // A movement of another kind starts its own course: its timer starts afresh.
  const newKind = 'movement' in next && after.movement?.kind !== env.movement?.kind;
  if (period !== before || (newKind && period !== null)) {
    effects.push({ type: 'timer', period });
  }
  return { env: after, effects: [...effects, ...extra] };
}

/** At rest: no movement, the user's volume. */
const rest = (env: Envelope, extra: EnvelopeEffect[] = []) => become(env, { level: env.user, movement: null }, extra);

function tick(env: Envelope): Result {
  const m = env.movement;
  if (env.paused || m === null) return { env, effects: [] };
  switch (m.kind) {
    case 'slowStart': {
      const step = m.step + 1;
      if (step >= m.steps) return rest(env);
      const level = m.from + ((step - m.k0) * (env.user - m.from)) / Math.max(1, m.steps - m.k0);
      return become(env, { level: Math.min(env.user, level), movement: { ...m, step } });
    }
    case 'endFade1': {
      const step = m.step + 1;
      const level = Math.min(env.level, courseDown(m.from, m.k0, END_FADE_FLOOR, END_FADE_PHASE1_STEPS, step));
      if (step >= END_FADE_PHASE1_STEPS) {
        return become(env, { level, movement: { kind: 'endFade2', step: 0, k0: 0, from: level } });
      }
      return become(env, { level, movement: { ...m, step } });
    }
    case 'endFade2': {
      const step = m.step + 1;
      const level = Math.min(env.level, courseDown(m.from, m.k0, 0, END_FADE_PHASE2_STEPS, step));
      // After its last step the fade holds the silence it reached: the range ends by itself.
      if (step >= END_FADE_PHASE2_STEPS) return become(env, { level, movement: { kind: 'faded' } });
      return become(env, { level, movement: { ...m, step } });
    }
    case 'faded':
      return { env, effects: [] };
    case 'manualFade': {
      const tick = m.tick + 1;
      const next = tick <= MANUAL_FADE_LINEAR_TICKS ? env.level - m.rate : env.level - env.level / 20;
      const level = Math.max(0, next);
      if (next <= MANUAL_FADE_SILENT || tick >= MANUAL_FADE_MAX_TICKS) {
        // Faded out: the audio stops at silence and the slider is back at the user's volume.
        const faded = become(env, { level, movement: { ...m, tick } });
        return { env: { ...faded.env, level: env.user, movement: null }, effects: [...faded.effects, { type: 'timer', period: null }, { type: 'manualFadeDone' }] };
      }
      return become(env, { level, movement: { ...m, tick } });
    }
    case 'stopFade': {
      const step = m.step + 1;
      const heard = m.from * (1 - step / STOP_FADE_STEPS);
      if (step >= STOP_FADE_STEPS || heard <= 0) {
        const movement: Movement | null = m.after === 'faded' ? { kind: 'faded' } : null;
        return { env: { ...env, movement }, effects: [{ type: 'timer', period: null }, { type: 'stopFadeDone' }] };
      }
      return become(env, { movement: { ...m, step, heard } });
    }
  }
}

// The end fade catches up with the step its position calls for, when it fell behind by more than
// a step (a pause restarts the fade's timer; the position moves on all the same).
function sync(env: Envelope, at: number): Result {
  const m = env.movement;
  if (m?.kind === 'endFade1') {
    if (at <= m.step + 1 && at < END_FADE_STEPS) return { env, effects: [] };
    if (at < END_FADE_PHASE1_STEPS) {
      const level = Math.min(env.level, courseDown(m.from, m.k0, END_FADE_FLOOR, END_FADE_PHASE1_STEPS, at));
      return become(env, { level, movement: { ...m, step: at } });
    }
    const k = at - END_FADE_PHASE1_STEPS;
    if (k >= END_FADE_PHASE2_STEPS) return become(env, { level: 0, movement: { kind: 'faded' } });
    const from = Math.min(env.level, END_FADE_FLOOR);
    return become(env, { level: courseDown(from, 0, 0, END_FADE_PHASE2_STEPS, k), movement: { kind: 'endFade2', step: k, k0: 0, from } });
  }
  if (m?.kind === 'endFade2') {
    const k = at - END_FADE_PHASE1_STEPS;
    if (k >= END_FADE_PHASE2_STEPS) return become(env, { level: 0, movement: { kind: 'faded' } });
    if (k <= m.step + 1) return { env, effects: [] };
    return become(env, { level: Math.min(env.level, courseDown(m.from, m.k0, 0, END_FADE_PHASE2_STEPS, k)), movement: { ...m, step: k } });
  }
  return { env, effects: [] };
}

/** The next state of the envelope after `event`, and what the engine must carry out. */
export function stepEnvelope(env: Envelope, event: EnvelopeEvent): Result {
  const m = env.movement;
  switch (event.type) {
    case 'tick':
      return tick(env);
    case 'slowStart': {
      const steps = Math.round(event.seconds * SLOW_START_STEPS_PER_SECOND);
      if (m?.kind === 'stopFade' || steps <= 0) return { env, effects: [] };
      return become(env, { level: 0, movement: { kind: 'slowStart', step: 0, steps, k0: 0, from: 0 } });
    }
    case 'endFade': {
      if (m !== null && m.kind !== 'slowStart') return { env, effects: [] };
      const from = event.cap === null ? env.level : Math.min(env.level, event.cap);
      const fade = endFadeAt(Math.max(0, Math.floor(event.step)), from, env.user);
      return become(env, fade);
    }
    case 'endFadeSync':
      return sync(env, Math.floor(event.step));
    case 'manualFadeOut': {
      if (m?.kind === 'manualFade' || m?.kind === 'stopFade') return { env, effects: [] };
      // While paused nothing sounds: the fade-out is over at once.
      if (env.paused || event.silent) {
        return { env: { ...env, level: env.user, movement: null }, effects: [{ type: 'timer', period: null }, { type: 'manualFadeDone' }] };
      }
      // From the level heard, whatever it is (silence at the very start of a slow start too).
      const rate = Math.max(env.level / MANUAL_FADE_LINEAR_TICKS, event.ticks !== null ? env.level / Math.max(1, event.ticks) : 0);
      return become(env, { movement: { kind: 'manualFade', tick: 0, rate } });
    }
    case 'deadline':
      if (m?.kind !== 'manualFade') return { env, effects: [] };
      return become(env, { movement: { ...m, rate: Math.max(m.rate, env.level / Math.max(1, event.ticks)) } });
    case 'cancelManualFadeOut': {
      if (m?.kind !== 'manualFade') return { env, effects: [] };
      if (event.endFadeStep === null) return rest(env);
      // In a range's last 20 s the end fade takes over from the level heard.
      return become(env, endFadeAt(event.endFadeStep, env.level, env.user));
    }
    case 'stopFade': {
      if (m?.kind === 'stopFade') return { env, effects: [] };
      // What is heard goes down; the slider keeps what it shows, the user's volume unless an end
      // fade holds it.
      const after = isEndFade(m) ? 'faded' : null;
      const heard = levelOf(env);
      return become(
        { ...env, paused: false },
        { level: after ? env.level : env.user, movement: { kind: 'stopFade', step: 0, from: heard, heard, after } },
      );
    }
    case 'seek': {
      if (m?.kind === 'manualFade' || m?.kind === 'stopFade') return { env, effects: [] };
      if (m?.kind === 'slowStart') {
        // Into a range's last 20 s: the end fade takes over, no higher than what is heard.
        if (event.endFadeStep === null) return { env, effects: [] };
        return become(env, endFadeAt(event.endFadeStep, env.level, env.user));
      }
      if (event.endFadeStep === null) {
        // Back before the fade (also after it ran to silence): the user's volume again.
        if (m === null && env.level === env.user) return { env, effects: [] };
        return rest(env);
      }
      // The level the position calls for: the end fade's course there, from the user's volume.
      return become(env, endFadeAt(event.endFadeStep, env.user, env.user));
    }
    case 'pause':
      if (env.paused) return { env, effects: [] };
      return become(env, { paused: true });
    case 'play':
      if (!env.paused) return { env, effects: [] };
      return become(env, { paused: false });
    case 'passEnded':
      if (m?.kind === 'stopFade') return { env, effects: [] };
      if (isEndFade(m)) return become(env, { movement: { kind: 'faded' } });
      return rest(env);
    case 'newPass':
      return become(env, { level: env.user, movement: null, paused: false });
    case 'restore':
      if (m !== null && m.kind !== 'faded') return { env, effects: [] };
      return rest(env);
    case 'volume': {
      const { user, muted } = event;
      // At rest (and during a stop fade that gives the user's volume back) the level is the user's.
      if (m === null || (m.kind === 'stopFade' && m.after === null)) return become(env, { user, muted, level: user });
      return become(env, { user, muted });
    }
    case 'slider': {
      const value = event.value;
      switch (m?.kind) {
        case 'slowStart':
          // Below the user's volume the rise goes on from there; at or above it, it is over there.
          if (value < env.user) return become(env, { level: value, movement: { ...m, k0: m.step, from: value } });
          return become(env, { level: value, user: value, movement: null }, [{ type: 'user', value }]);
        case 'endFade1':
        case 'endFade2':
          return become(env, { level: value, movement: { ...m, k0: m.step, from: value } });
        case 'manualFade':
          return become(env, { level: value });
        case 'faded':
          if (event.inPass) return become(env, { level: value });
          return become(env, { level: value, user: value, movement: null }, [{ type: 'user', value }]);
        case 'stopFade':
          return become(env, { level: value, user: value, movement: { ...m, after: null } }, [{ type: 'user', value }]);
        default:
          return become(env, { level: value, user: value, movement: null }, [{ type: 'user', value }]);
      }
    }
  }
}
