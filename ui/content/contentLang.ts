// The language the server's content is asked in: the interface language's own part ("pt" of
// "pt-BR"), with Spanish and every language the server does not publish asked as "esp".
import { currentLanguage } from '../i18n';

const PUBLISHED = new Set(['esp', 'pt', 'en', 'fr', 'de', 'it']);

/** The content language of a language code; "esp" for Spanish, no code and unknown languages. */
export function toContentLang(code?: string | null): string {
  const own = (code || 'es').split('-')[0].toLowerCase();
  if (own === 'es') return 'esp';
  return PUBLISHED.has(own) ? own : 'esp';
}

/** The content language of the interface's current language. */
export function currentContentLang(): string {
  return toContentLang(currentLanguage());
}
