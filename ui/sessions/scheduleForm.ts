// The choices of the play schedule dialog and the passage between a stored schedule and the
// dialog's fields, kept apart from the dialog so that both directions can be checked on their own.
import type { PlaySchedule, ScheduleConfig } from './data';
import { formatMinSec, normalizeScheduleTime, parseClockTime } from './scheduleTime';

/** Seconds of silence offered before each repeat. */
export const PAUSE_CHOICES: readonly number[] = [0, 10, 20, 30, 40, 50, 60];
/** Lengths offered for the slow start, in seconds. */
export const SLOW_START_CHOICES: readonly number[] = [0, 10, 15, 20, 25, 30];
/** The dialog's text sizes in pixels; the first is the default. */
export const SCHEDULE_TEXT_SIZES: readonly number[] = [13, 15, 17];
export const REPEAT_MAX = 99;
/** The slow-start length chosen when the option is switched on from nothing. */
export const DEFAULT_SLOW_START = 10;

export interface ScheduleFields {
  start: string;
  end: string;
  partial: boolean;
  repeat: boolean;
  count: number;
  pauseIndex: number;
  slow: boolean;
  slowIndex: number;
}

/**
 * The index of the first choice at or above a stored value, or `fallback` when none is. A
 * schedule written elsewhere (an import, an older program) may hold a value the dialog does not
 * offer: it shows, and saves unless changed, the choice it falls to.
 */
export function choiceIndexAtOrAbove(choices: readonly number[], value: number, fallback: number): number {
  const index = choices.findIndex((choice) => choice >= value);
  return index < 0 ? fallback : index;
}

/** The fields of a song that has no stored schedule: the whole song, nothing else. */
export function defaultScheduleFields(fullText: string): ScheduleFields {
  return {
    start: '00:00',
    end: fullText,
    partial: false,
    repeat: false,
    count: 0,
    pauseIndex: 0,
    slow: false,
    slowIndex: 0,
  };
}

/** The fields that show a stored schedule of a song whose whole length reads `fullText`. */
export function scheduleFieldsFrom(config: ScheduleConfig | null, fullText: string): ScheduleFields {
  const fields = defaultScheduleFields(fullText);
  if (config === null) return fields;
  if (config.posicioninicial) fields.start = formatMinSec(parseClockTime(config.posicioninicial));
  if (config.posicionfinal) fields.end = formatMinSec(parseClockTime(config.posicionfinal));
  fields.partial = config.opttotal === 0;
  fields.count = config.repite ?? 0;
  fields.repeat = fields.count > 0;
  // A pause beyond the longest choice falls to none; a slow start beyond it, to 10 seconds.
  fields.pauseIndex = choiceIndexAtOrAbove(PAUSE_CHOICES, config.pausa ?? 0, 0);
  const slowSeconds = config.inicio_segundos ?? 0;
  if (config.inicio_lento === 1 && slowSeconds > 0) {
    fields.slow = true;
    fields.slowIndex = choiceIndexAtOrAbove(SLOW_START_CHOICES, slowSeconds, SLOW_START_CHOICES.indexOf(DEFAULT_SLOW_START));
  }
  return fields;
}

export type ScheduleSave =
  | { ok: true; schedule: PlaySchedule; start: string; end: string }
  | { ok: false; start: string; end: string };

/**
 * The schedule to store from the fields, both times tidied for the song. A partial play whose end
 * is not after its start would play nothing (or run backwards), so it is refused.
 */
export function scheduleToSave(fields: ScheduleFields, songSeconds: number): ScheduleSave {
  const start = normalizeScheduleTime(fields.start, songSeconds);
  const end = normalizeScheduleTime(fields.end, songSeconds);
  if (fields.partial && parseClockTime(end) <= parseClockTime(start)) {
    return { ok: false, start, end };
  }
  return {
    ok: true,
    start,
    end,
    schedule: {
      posicioninicial: start,
      posicionfinal: end,
      opttotal: fields.partial ? 0 : 1,
      repite: fields.repeat ? fields.count : 0,
      pausa: fields.repeat ? (PAUSE_CHOICES[fields.pauseIndex] ?? 0) : 0,
      inicio_lento: fields.slow ? 1 : 0,
      inicio_segundos: fields.slow ? (SLOW_START_CHOICES[fields.slowIndex] ?? 0) : 0,
    },
  };
}

/** The length shown in the song box: the range and the whole song, or the whole song. */
export function shownScheduleLength(fields: ScheduleFields, fullText: string): string {
  if (!fields.partial) return fullText;
  const range = Math.max(0, parseClockTime(fields.end) - parseClockTime(fields.start));
  return `${formatMinSec(range)} (${fullText})`;
}
