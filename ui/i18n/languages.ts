// The interface's languages and the pure rules that choose one: the web view's language, the
// stored code and the account's language name. No host is needed here.

/** The six languages, in this order; Spanish is the source and the fallback. */
export const supportedLanguages = ['es', 'pt', 'de', 'en', 'fr', 'it'] as const;

export type LanguageCode = (typeof supportedLanguages)[number];

export const fallbackLanguage: LanguageCode = 'es';

/**
 * Spanish display names of the languages, as the account names its language. Matched exactly:
 * case and accents count ("Inglés" is English; "inglés" and "Ingles" are no language).
 */
export const languageNames: Readonly<Record<string, LanguageCode>> = {
  Español: 'es',
  Portugués: 'pt',
  Alemán: 'de',
  Inglés: 'en',
  Francés: 'fr',
  Italiano: 'it',
};

/** True for one of the six codes, compared exactly ("ES" and "pt-BR" are not codes). */
export function isSupportedLanguage(code: unknown): code is LanguageCode {
  return typeof code === 'string' && (supportedLanguages as readonly string[]).includes(code);
}

/**
 * The language of a browser language tag: the part before the first "-" when it is a supported
 * code ("es-AR" gives "es", "pt-BR" gives "pt"), else Spanish; no tag gives Spanish too.
 */
export function languageFromTag(tag: string | null | undefined): LanguageCode {
  if (!tag) return fallbackLanguage;
  const base = tag.split('-')[0];
  return isSupportedLanguage(base) ? base : fallbackLanguage;
}

/** The code for a Spanish language name, or null for an unknown (or empty) name. */
export function codeForLanguageName(name: string | null | undefined): LanguageCode | null {
  if (!name || !Object.prototype.hasOwnProperty.call(languageNames, name)) return null;
  return languageNames[name];
}

/** The web view's language tag, or undefined when it reports none. */
export function webViewLanguage(): string | undefined {
  if (typeof navigator === 'undefined') return undefined;
  return navigator.language || navigator.languages?.[0] || undefined;
}

/** The language to start in when nothing is stored: the web view's language, else Spanish. */
export function detectLanguage(): LanguageCode {
  return languageFromTag(webViewLanguage());
}
