import { post } from './transport';

/**
 * Calls a named host command. Resolves with its answer; rejects with its error text as a plain
 * string ("Command nope not found", "invalid args `path` for command `file_exists`: ...").
 */
export function invoke<T = unknown>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  return post<T>('invoke', { cmd, args });
}
