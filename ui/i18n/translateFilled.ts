// A lookup outside components whose placeholders are filled also before the library has started
// (tests, very early start-up), where `translate` gives the Spanish default as it stands.
import { i18n, translate } from './setup';

export function translateFilled(key: string, spanish: string, values: Record<string, string | number> = {}): string {
  if (i18n.isInitialized) return translate(key, spanish, values);
  return spanish.replace(/\{\{(\w+)\}\}/g, (_, name: string) => String(values[name] ?? ''));
}
