// Lookups outside React components. Kept apart from the tables so that modules which only look
// texts up (the native dialogs' default buttons, for one) do not load every table with them.
import i18n, { type TOptions } from 'i18next';

/**
 * Looks a text up outside React components (toasts from plain modules, documents): the same rule
 * as the hook's t(key, default, values).
 */
export function translate(key: string, defaultText?: string, values?: TOptions): string {
  // Before the library has started (tests, very early start-up) the Spanish default stands.
  if (!i18n.isInitialized) return defaultText ?? key;
  if (defaultText === undefined) return i18n.t(key, values ?? {});
  return i18n.t(key, defaultText, values ?? {});
}
