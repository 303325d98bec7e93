// The usual start of a component test: the headless host, and the interface's texts in Spanish as
// a web view set to Spanish shows them.
import { vi } from 'vitest';
import { initI18n } from '../i18n/setup';
import { attachHeadlessHost, type HeadlessHost } from '../platform/testing/headlessHost';

export async function attachHostInSpanish(): Promise<HeadlessHost> {
  const host = await attachHeadlessHost();
  vi.stubGlobal('navigator', { language: 'es-AR', languages: ['es-AR'] });
  await initI18n();
  vi.unstubAllGlobals();
  return host;
}
