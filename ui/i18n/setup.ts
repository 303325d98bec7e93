// The translation library: one i18next instance bound to React, holding the six tables with
// Spanish as the fallback. A lookup tries the current language's table, then the Spanish one, then
// the default given at the call; a key found nowhere and called without a default shows the key.
import i18n from 'i18next';
import { initReactI18next } from 'react-i18next';
import {
  detectLanguage,
  fallbackLanguage,
  supportedLanguages,
  type LanguageCode,
} from './languages';
import { translationResources } from './tables';

let initialising: Promise<unknown> | null = null;

/**
 * Prepares the library in the web view's language. Called again once it is ready, it switches to
 * that language instead.
 */
export async function initI18n(): Promise<void> {
  const language = detectLanguage();
  if (i18n.isInitialized) {
    await i18n.changeLanguage(language);
    return;
  }
  if (initialising) {
    // A second caller during the first initialisation waits for it, then switches.
    await initialising;
    await i18n.changeLanguage(language);
    return;
  }
  initialising = i18n.use(initReactI18next).init({
    resources: translationResources,
    lng: language,
    fallbackLng: fallbackLanguage,
    supportedLngs: [...supportedLanguages],
    // Keys hold dots only; texts may hold colons, which must not be read as namespace separators.
    nsSeparator: false,
    // React escapes what it renders; escaping here as well would show entities to the user.
    interpolation: { escapeValue: false },
    returnNull: false,
  });
  try {
    await initialising;
  } finally {
    initialising = null;
  }
}

/** Switches every mounted text to the language at once. */
export async function switchLanguage(code: LanguageCode): Promise<void> {
  await i18n.changeLanguage(code);
}

/** The language the texts are shown in now. */
export function currentLanguage(): string {
  return i18n.resolvedLanguage ?? i18n.language ?? fallbackLanguage;
}

export { translate } from './translate';

export { i18n };
