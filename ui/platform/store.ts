// The key-value store bridge: JSON files of the program's data folder ("config.json",
// "auth.json"), each an object of keys. With automatic saving (the default) every change is
// written to the file at once. Operations on one store run in the order they were made.
import { post } from './transport';

/** The program's settings file; each of its keys belongs to the subsystem that writes it. */
export const CONFIG_FILE = 'config.json';

export interface StoreOptions {
  /** Write the file after every change (default). When false, only save() writes it. */
  autoSave?: boolean;
}

export class Store {
  private constructor(readonly name: string) {}

  /**
   * Opens the store file `name` (a plain file name in the data folder); a missing file is an
   * empty store. Rejects when the file is not a JSON object: the file is then left as it is, and
   * changes to the store are refused until it is mended.
   */
  static async load(name: string, options: StoreOptions = {}): Promise<Store> {
    await post('store', { op: 'load', name, autoSave: options.autoSave ?? true });
    return new Store(name);
  }

  private call<T>(op: string, fields: Record<string, unknown> = {}): Promise<T> {
    return post<T>('store', { op, name: this.name, ...fields });
  }

  /** The value of `key`, or undefined when it is absent (a stored null also reads as undefined). */
  async get<T>(key: string): Promise<T | undefined> {
    const value = await this.call<T | null>('get', { key });
    return value === null ? undefined : value;
  }

  /** Sets `key`; undefined is stored as null. */
  async set(key: string, value: unknown): Promise<void> {
    await this.call('set', { key, value: value === undefined ? null : value });
  }

  has(key: string): Promise<boolean> {
    return this.call<boolean>('has', { key });
  }

  /** Removes `key`; answers whether it was there. */
  delete(key: string): Promise<boolean> {
    return this.call<boolean>('delete', { key });
  }

  /** Removes every key. */
  async clear(): Promise<void> {
    await this.call('clear');
  }

  /** Back to an empty store (there are no defaults). */
  async reset(): Promise<void> {
    await this.call('reset');
  }

  keys(): Promise<string[]> {
    return this.call<string[]>('keys');
  }

  values<T = unknown>(): Promise<T[]> {
    return this.call<T[]>('values');
  }

  entries<T = unknown>(): Promise<Array<[key: string, value: T]>> {
    return this.call<Array<[string, T]>>('entries');
  }

  length(): Promise<number> {
    return this.call<number>('length');
  }

  /** Drops what the store holds, saved or not, and reads its file again. */
  async reload(): Promise<void> {
    await this.call('reload');
  }

  /** Writes the store to its file. */
  async save(): Promise<void> {
    await this.call('save');
  }
}

/** Opens "config.json", every change written to the file at once. */
export function openConfig(): Promise<Store> {
  return Store.load(CONFIG_FILE, { autoSave: true });
}
