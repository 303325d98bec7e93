// What the library and links screens remember for the rest of the run when they are left: the
// library's tab and selected item, and the selected topic.
import type { BibliotecaTab } from './bibliotecaView';

export interface KeptContentScreens {
  bibliotecaTab: BibliotecaTab;
  bibliotecaItemId: number | null;
  enlacesTopicId: number | null;
}

const initial = (): KeptContentScreens => ({ bibliotecaTab: 'todos', bibliotecaItemId: null, enlacesTopicId: null });

let kept = initial();

export function keptContentScreens(): KeptContentScreens {
  return kept;
}

export function keepContentScreens(values: Partial<KeptContentScreens>): void {
  kept = { ...kept, ...values };
}

/** Back to a first visit in this run (tests). */
export function resetContentScreensForTests(): void {
  kept = initial();
}
