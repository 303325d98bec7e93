// The texts being typed in the sessions screen's two panels and not stored yet, by subject: the
// objective of a session and the instruction of an item. The panel writes here as the user
// types; the large editors and the exercise information dialog read the text the panel shows
// from here, so a word typed a moment ago is never missing from them.
import { create } from 'zustand';

export type NoteKind = 'objective' | 'instruction';

export const draftKey = (kind: NoteKind, id: number): string => `${kind}:${id}`;

interface NoteDraftsState {
  /** Typed texts by `draftKey`; a subject without an entry shows its stored text. */
  drafts: Readonly<Record<string, string>>;
  setDraft(key: string, text: string): void;
  /** Forgets a draft, only while it is still `text` (a newer one typed meanwhile stays). */
  dropDraft(key: string, text?: string): void;
}

export const useNoteDrafts = create<NoteDraftsState>()((set) => ({
  drafts: {},
  setDraft: (key, text) => set((s) => ({ drafts: { ...s.drafts, [key]: text } })),
  dropDraft: (key, text) =>
    set((s) => {
      if (!(key in s.drafts) || (text !== undefined && s.drafts[key] !== text)) return s;
      const drafts = { ...s.drafts };
      delete drafts[key];
      return { drafts };
    }),
}));

/** The text a panel shows for a subject: what is being typed, else what is stored. */
export function shownNote(kind: NoteKind, id: number, stored: string | null | undefined): string {
  return useNoteDrafts.getState().drafts[draftKey(kind, id)] ?? stored ?? '';
}
