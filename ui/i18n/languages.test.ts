import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  codeForLanguageName,
  detectLanguage,
  isSupportedLanguage,
  languageFromTag,
  supportedLanguages,
} from './languages';

describe('language rules', () => {
  afterEach(() => {
    vi.unstubAllGlobals();
  });

  it('keeps the six languages in their order', () => {
    expect(supportedLanguages).toEqual(['es', 'pt', 'de', 'en', 'fr', 'it']);
  });

  it.each([
    ['es', 'es'],
    ['es-AR', 'es'],
    ['pt-BR', 'pt'],
    ['de-DE', 'de'],
    ['en-US', 'en'],
    ['fr-CA', 'fr'],
    ['it', 'it'],
    ['ja', 'es'],
    ['ru-RU', 'es'],
    ['ES', 'es'],
    ['EN-us', 'es'],
    ['pt_BR', 'es'],
    ['', 'es'],
    [undefined, 'es'],
    [null, 'es'],
  ])('the tag %j starts in %s', (tag, code) => {
    expect(languageFromTag(tag)).toBe(code);
  });

  it.each([
    ['Español', 'es'],
    ['Portugués', 'pt'],
    ['Alemán', 'de'],
    ['Inglés', 'en'],
    ['Francés', 'fr'],
    ['Italiano', 'it'],
    ['English', null],
    ['inglés', null],
    ['Ingles', null],
    ['INGLÉS', null],
    [' Inglés', null],
    ['', null],
    ['toString', null],
    ['constructor', null],
  ])('the name %j gives %j', (name, code) => {
    expect(codeForLanguageName(name)).toBe(code);
  });

  it.each([
    ['en', true],
    ['it', true],
    ['ru', false],
    ['EN', false],
    ['pt-BR', false],
    ['', false],
    [null, false],
    [3, false],
  ])('the stored value %j is a supported code: %s', (value, supported) => {
    expect(isSupportedLanguage(value)).toBe(supported);
  });

  it.each([
    [{ language: 'pt-BR', languages: ['pt-BR'] }, 'pt'],
    [{ language: 'ja', languages: ['ja', 'en'] }, 'es'],
    [{ language: '', languages: ['fr-FR'] }, 'fr'],
    [{ language: '', languages: [] }, 'es'],
    [{}, 'es'],
  ])('detects the web view language of %j as %s', (navigatorValue, code) => {
    vi.stubGlobal('navigator', navigatorValue);
    expect(detectLanguage()).toBe(code);
  });

  it('detects Spanish when the web view reports no navigator', () => {
    vi.stubGlobal('navigator', undefined);
    expect(detectLanguage()).toBe('es');
  });
});
