// The interface's language: chosen at start from the stored setting or the web view's language,
// then following the account, whose language arrives as a Spanish name. The chosen code is kept
// as `appLanguage` in "config.json"; only setAppLanguage writes it. There is no language picker.
import { openConfig } from '../platform/store';
import { codeForLanguageName, isSupportedLanguage } from './languages';
import { i18n, initI18n, switchLanguage } from './setup';

export {
  codeForLanguageName,
  detectLanguage,
  fallbackLanguage,
  isSupportedLanguage,
  languageFromTag,
  languageNames,
  supportedLanguages,
  webViewLanguage,
  type LanguageCode,
} from './languages';
export {
  flattenTable,
  keysWithoutTable,
  placeholdersOf,
  spanishOnlyKeys,
  translationResources,
  translationTables,
  type TranslationTree,
} from './tables';
export { currentLanguage, i18n, initI18n, translate } from './setup';
/** The translation hook of every screen: `const { t } = useTranslation(); t(key, default, values)`. */
export { useTranslation } from 'react-i18next';

export const languageStoreKey = 'appLanguage';


/**
 * Start-up, awaited before the first render: the stored language when it is one of the six,
 * otherwise the web view's language. A stored value that is not a supported code is left as it is.
 */
export async function initLanguage(): Promise<void> {
  let stored: unknown;
  try {
    stored = await (await openConfig()).get<unknown>(languageStoreKey);
  } catch (error) {
    // Without the setting the interface still starts, in the web view's language.
    console.warn('[i18n] No se pudo leer appLanguage:', error);
  }
  await initI18n();
  if (isSupportedLanguage(stored)) {
    switchLanguage(stored).catch((error) => {
      console.warn('[i18n] No se pudo cambiar el idioma:', error);
    });
  }
}

/**
 * Stores the language as `appLanguage` and switches every mounted text to it. A code that is not
 * one of the six is ignored: nothing is stored and nothing switches.
 */
export async function setAppLanguage(code: string): Promise<void> {
  if (!isSupportedLanguage(code)) return;
  await (await openConfig()).set(languageStoreKey, code);
  if (!i18n.isInitialized) await initI18n();
  await switchLanguage(code);
}

/**
 * Follows the account's language, given by its Spanish name ("Inglés"). An unknown or empty name
 * changes nothing.
 */
export async function setLanguageByName(name: string): Promise<void> {
  const code = codeForLanguageName(name);
  if (code === null) return;
  await setAppLanguage(code);
}
