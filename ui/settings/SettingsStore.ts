// The user's working settings: the twelve quick-search tags of the music screen's filter bar
// (database table "kir_busqueda"), the names of the two favourite marks, the colours of the tags
// and the volume of the player's first play ("config.json"). One module-level store, loaded once
// per run.
import { create } from 'zustand';
import { getDb } from '../db';
import { openConfig } from '../platform/store';

export const TAG_COUNT = 12;
export const TAG_MAX_LENGTH = 12;
export const FAVORITE_NAME_MAX_LENGTH = 15;

export type FavoriteKey = 'star' | 'heart';

export interface TagColor {
  bg: string;
  text: string;
}

export const DEFAULT_FAVORITE_NAME_1 = 'Favorito 1';
export const DEFAULT_FAVORITE_NAME_2 = 'Favorito 2';
export const DEFAULT_VOLUME = 0.7;
export const DEFAULT_TAG_COLOR: TagColor = { bg: '#D85A30', text: '#ffffff' };

export const defaultTagColors = (): TagColor[] =>
  Array.from({ length: TAG_COUNT }, () => ({ ...DEFAULT_TAG_COLOR }));

const emptyTags = (): string[] => Array.from({ length: TAG_COUNT }, () => '');

export interface SettingsFields {
  /** Position n holds tag n + 1. */
  quickSearchTags: string[];
  /** Label of the first favourite mark (key "star"). */
  favoriteName1: string;
  /** Label of the second favourite mark (key "heart"). */
  favoriteName2: string;
  tagColors: TagColor[];
  /** 0..1, the volume of the player's first play in a run. */
  defaultVolume: number;
  isLoaded: boolean;
}

export interface SettingsActions {
  /** Loads everything the first time; later calls do nothing. */
  loadSettings: () => Promise<void>;
  /** Sets a tag's text in memory only (while the user types). */
  updateTag: (position: number, text: string) => void;
  /** Sets a tag's text and writes it to the database; a write failure reaches the caller. */
  saveTag: (position: number, text: string) => Promise<void>;
  updateFavoriteName: (key: FavoriteKey, text: string) => void;
  /** Sets the name and stores it; a write failure is logged and reaches the caller. */
  saveFavoriteNameAction: (key: FavoriteKey, text: string) => Promise<void>;
  /** Sets the volume and stores it; a write failure is logged and reaches the caller. */
  setDefaultVolume: (volume: number) => Promise<void>;
  setTagColor: (position: number, color: TagColor) => Promise<void>;
  resetTagColors: () => Promise<void>;
}

export type SettingsState = SettingsFields & SettingsActions;

const initialFields = (): SettingsFields => ({
  quickSearchTags: emptyTags(),
  favoriteName1: DEFAULT_FAVORITE_NAME_1,
  favoriteName2: DEFAULT_FAVORITE_NAME_2,
  tagColors: defaultTagColors(),
  defaultVolume: DEFAULT_VOLUME,
  isLoaded: false,
});

/**
 * The first `max` characters of a text, counted as code points: a cut by UTF-16 units could
 * split an emoji and leave half of it, which no file or database can hold.
 */
export function cutToCharacters(text: string, max: number): string {
  const value = String(text ?? '');
  // Fast path: a text with no more units than the limit has no more characters either.
  if (value.length <= max) return value;
  return Array.from(value).slice(0, max).join('');
}

const cutTag = (text: string): string => cutToCharacters(text, TAG_MAX_LENGTH);
const cutName = (text: string): string => cutToCharacters(text, FAVORITE_NAME_MAX_LENGTH);
const favoriteField = (key: FavoriteKey | string): 'favoriteName1' | 'favoriteName2' =>
  key === 'star' ? 'favoriteName1' : 'favoriteName2';


async function storeSetting(key: string, value: unknown): Promise<void> {
  const file = await openConfig();
  await file.set(key, value);
}

// ---- Quick-search tags in the database ---------------------------------------------------------

/**
 * The twelve tags as stored: row `id` n (1..12) fills position n - 1; other ids are ignored and
 * positions without a row stay empty. When the query fails (a missing table included) all twelve
 * are empty. A failure to open the database reaches the caller.
 */
export async function loadQuickSearchTags(): Promise<string[]> {
  const db = await getDb();
  const tags = emptyTags();
  try {
    const rows = await db.select<{ id: unknown; nombre: unknown }>(
      'SELECT id, nombre FROM kir_busqueda ORDER BY id',
    );
    for (const row of rows) {
      const id = Number(row.id);
      if (!Number.isInteger(id) || id < 1 || id > TAG_COUNT) continue;
      tags[id - 1] = row.nombre == null ? '' : String(row.nombre);
    }
  } catch (e) {
    console.warn('[appSettings] Error cargando tags:', e);
    return emptyTags();
  }
  return tags;
}

/** Writes the tag at `position` (0..11) as row `id` position + 1, updating or inserting it. */
export async function saveQuickSearchTag(position: number, text: string): Promise<void> {
  checkPosition(position);
  const id = position + 1;
  const name = cutTag(text);
  try {
    const db = await getDb();
    const existing = await db.select('SELECT id FROM kir_busqueda WHERE id = $1', [id]);
    if (existing.length > 0) {
      await db.execute('UPDATE kir_busqueda SET nombre = $1 WHERE id = $2', [name, id]);
    } else {
      await db.execute('INSERT INTO kir_busqueda (id, nombre) VALUES ($1, $2)', [id, name]);
    }
  } catch (e) {
    console.error(`[appSettings] Error guardando tag ${id}:`, e);
    throw e;
  }
}

function checkPosition(position: number): void {
  if (!Number.isInteger(position) || position < 0 || position >= TAG_COUNT) {
    throw new RangeError(`posición de tag fuera de rango: ${position}`);
  }
}

// ---- The settings file --------------------------------------------------------------------------

const isFilledText = (value: unknown): value is string =>
  typeof value === 'string' && value.trim() !== '';

interface StoredSettings {
  favoriteName1: string;
  favoriteName2: string;
  tagColors: TagColor[];
  defaultVolume: number;
}

// What "config.json" holds, each value taken only when it has the right shape; any failure to
// read the file gives the defaults for all four.
async function readStoredSettings(): Promise<StoredSettings> {
  const result: StoredSettings = {
    favoriteName1: DEFAULT_FAVORITE_NAME_1,
    favoriteName2: DEFAULT_FAVORITE_NAME_2,
    tagColors: defaultTagColors(),
    defaultVolume: DEFAULT_VOLUME,
  };
  try {
    const file = await openConfig();
    const colors = await file.get<unknown>('tagColors');
    const volume = await file.get<unknown>('defaultVolume');
    const name1 = await file.get<unknown>('favoriteName1');
    const name2 = await file.get<unknown>('favoriteName2');
    return {
      tagColors:
        Array.isArray(colors) && colors.length === TAG_COUNT
          ? (colors as TagColor[])
          : result.tagColors,
      defaultVolume: typeof volume === 'number' ? volume : result.defaultVolume,
      favoriteName1: isFilledText(name1) ? name1 : result.favoriteName1,
      favoriteName2: isFilledText(name2) ? name2 : result.favoriteName2,
    };
  } catch {
    return result;
  }
}

// ---- The store ----------------------------------------------------------------------------------

// A load in progress, so that callers arriving meanwhile wait for the same one.
let loading: Promise<void> | null = null;

export const useSettingsStore = create<SettingsState>()((set, get) => ({
  ...initialFields(),

  loadSettings() {
    if (get().isLoaded) return Promise.resolve();
    if (loading) return loading;
    loading = (async () => {
      try {
        const quickSearchTags = await loadQuickSearchTags();
        const stored = await readStoredSettings();
        set({ quickSearchTags, ...stored, isLoaded: true });
      } catch (e) {
        console.error('[SettingsStore] Error cargando settings:', e);
        set({ isLoaded: true });
      } finally {
        loading = null;
      }
    })();
    return loading;
  },

  updateTag(position, text) {
    checkPosition(position);
    const quickSearchTags = [...get().quickSearchTags];
    quickSearchTags[position] = cutTag(text);
    set({ quickSearchTags });
  },

  async saveTag(position, text) {
    get().updateTag(position, text);
    await saveQuickSearchTag(position, text);
  },

  updateFavoriteName(key, text) {
    set({ [favoriteField(key)]: cutName(text) } as Partial<SettingsFields>);
  },

  async saveFavoriteNameAction(key, text) {
    const name = cutName(text);
    const field = favoriteField(key);
    set({ [field]: name } as Partial<SettingsFields>);
    try {
      await storeSetting(field, name);
    } catch (e) {
      console.error(`[SettingsStore] Error guardando ${field}:`, e);
      throw e;
    }
  },

  async setDefaultVolume(volume) {
    set({ defaultVolume: volume });
    try {
      await storeSetting('defaultVolume', volume);
    } catch (e) {
      console.error('[SettingsStore] Error guardando defaultVolume:', e);
      throw e;
    }
  },

  async setTagColor(position, color) {
    checkPosition(position);
    const tagColors = [...get().tagColors];
    tagColors[position] = { bg: color.bg, text: color.text };
    set({ tagColors });
    await storeSetting('tagColors', tagColors);
  },

  async resetTagColors() {
    const tagColors = defaultTagColors();
    set({ tagColors });
    await storeSetting('tagColors', tagColors);
  },
}));

