// Lookups outside React components. Kept apart from the tables so that modules which only look
// texts up (the native dialogs' default buttons, for one) do not load every table with them.
import i18n, { type TOptions } from 'i18next';

/** A text with its `{{name}}` placeholders filled from `values` (those not given stay as written). */
export function fillPlaceholders(text: string, values?: TOptions): string {
  if (!values) return text;
  return text.replace(/\{\{\s*(\w+)\s*\}\}/g, (whole, name: string) =>
    name in values ? String((values as Record<string, unknown>)[name]) : whole,
  );
}

/**
 * Looks a text up outside React components (toasts from plain modules, documents): the same rule
 * as the hook's t(key, default, values).
 */
export function translate(key: string, defaultText?: string, values?: TOptions): string {
  // Before the library has started (tests, very early start-up) the Spanish default stands,
  // its placeholders filled as the library would fill them.
  if (!i18n.isInitialized) return defaultText === undefined ? key : fillPlaceholders(defaultText, values);
  if (defaultText === undefined) return i18n.t(key, values ?? {});
  return i18n.t(key, defaultText, values ?? {});
}
