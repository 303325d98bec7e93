// @vitest-environment jsdom
// The check for Spanish left on a translated screen, on small pieces of markup and the real tables.
import { describe, expect, it } from 'vitest';
import type { LanguageCode } from '../i18n/languages';
import { spanishLeftovers } from './spanishLeftovers';

function markup(html: string): HTMLElement {
  const root = document.createElement('div');
  root.innerHTML = html;
  return root;
}

describe('spanishLeftovers', () => {
  it('finds untranslated Spanish and lets allowed and translated texts through', () => {
    const cases: [string, LanguageCode, string, string[]][] = [
      ['a translated key left in Spanish', 'pt', '<nav><span>Ajustes</span></nav>', ['Ajustes']],
      ['its translation', 'pt', '<span>Configurações</span>', []],
      ['the same text in both languages', 'pt', '<span>Biblioteca</span>', []],
      ['a Spanish-only key', 'de', '<button>Reintentar</button>', []],
      ['a key no table holds', 'en', '<button>Canción</button>', []],
      ['in Spanish itself', 'es', '<span>Ajustes</span>', []],
      ['spaces around and inside', 'en', '<p>\n  Mis   Carpetas \n</p>', ['Mis Carpetas']],
      ['a shown attribute', 'fr', '<input placeholder="Ajustes"><i title="Sesiones"></i>', ['Ajustes', 'Sesiones']],
      ['aria-label and alt', 'it', '<button aria-label="Ajustes"></button><img alt="Sesiones">', ['Ajustes', 'Sesiones']],
      ['an attribute nobody reads', 'en', '<div data-testid="Ajustes" class="Sesiones"></div>', []],
      ['a text with its placeholder filled', 'pt', '<p>Se descargaron 3 notas</p>', ['Se descargaron 3 notas']],
      ['the translation with it filled', 'pt', '<p>Foram baixadas 3 notas</p>', []],
      ['a joiner alone never matches data', 'en', '<p>Rock y Pop</p>', []],
      ['a text split over elements', 'pt', '<p><b>Se descargaron</b> 3 notas</p>', ['Se descargaron 3 notas']],
      ['hidden markup', 'de', '<p hidden>Ajustes</p><p style="display: none">Sesiones</p>', []],
      ['a longer text holding a Spanish word', 'en', '<p>Ajustes avanzados del usuario</p>', []],
      ['each text once', 'en', '<p>Ajustes</p><p>Ajustes</p>', ['Ajustes']],
    ];
    for (const [what, language, html, expected] of cases) {
      expect(spanishLeftovers(markup(html), language), what).toEqual(expected);
    }
  });
});
