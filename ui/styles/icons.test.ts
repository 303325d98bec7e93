// Every icon class the interface writes must be drawn by a shipped style sheet: the outline sheet
// of the icon font, or our sheet of filled icons, whose code points must be the ones the font's
// own filled sheet gives (a wrong code point draws another icon, a missing one draws nothing).
import { readdirSync, readFileSync, existsSync } from 'node:fs';
import { join, relative } from 'node:path';
import { describe, expect, it } from 'vitest';

const root = join(import.meta.dirname, '..', '..');
const uiDir = join(root, 'ui');
const fontDir = join(root, 'node_modules', '@tabler', 'icons-webfont', 'dist');

/** Class name → content of its `:before` rule, for every `.ti-…:before` of a sheet. */
function iconRules(css: string): Map<string, string> {
  const rules = new Map<string, string>();
  for (const match of css.matchAll(/\.(ti-[a-z0-9-]+):before\s*\{\s*content:\s*["']([^"']+)["']/g)) {
    rules.set(match[1], match[2].toLowerCase());
  }
  return rules;
}

/** The interface's source files (tests left out: they only look icons up). */
function sourceFiles(dir: string): string[] {
  return readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
    const path = join(dir, entry.name);
    if (entry.isDirectory()) return entry.name === 'public' ? [] : sourceFiles(path);
    return /\.(tsx?|css)$/.test(entry.name) && !/\.test\.tsx?$/.test(entry.name) ? [path] : [];
  });
}

/** Icon classes written in a source text: a `ti-` token at the start of a word of a string. */
function iconClasses(text: string): string[] {
  return [...text.matchAll(/(?<=^|[\s'"`.{(,])ti-[a-z0-9]+(?:-[a-z0-9]+)*/g)].map((m) => m[0]);
}

const outline = iconRules(readFileSync(join(fontDir, 'tabler-icons.css'), 'utf8'));
const fontFilled = iconRules(readFileSync(join(fontDir, 'tabler-icons-filled.css'), 'utf8'));
const ourFilledCss = readFileSync(join(uiDir, 'styles', 'iconsFilled.css'), 'utf8');
const ourFilled = iconRules(ourFilledCss);

describe('icon classes', () => {
  it('finds icon classes only where a class is written', () => {
    const cases: [string, string[]][] = [
      ['className="ti ti-music text-[15px]"', ['ti-music']],
      ["icon: 'ti-folder-user'", ['ti-folder-user']],
      ['`ti ${on ? \'ti-star-filled\' : \'ti-star\'}`', ['ti-star-filled', 'ti-star']],
      ['data-testid="multi-selection-bar"', []],
      ['.ti.ti-heart-filled,', ['ti-heart-filled']],
    ];
    for (const [text, expected] of cases) expect(iconClasses(text), text).toEqual(expected);
  });

  it('are all defined by a shipped style sheet', () => {
    const missing: string[] = [];
    let seen = 0;
    for (const file of sourceFiles(uiDir)) {
      for (const name of iconClasses(readFileSync(file, 'utf8'))) {
        seen += 1;
        if (!outline.has(name) && !ourFilled.has(name)) missing.push(`${relative(root, file)}: ${name}`);
      }
    }
    expect(seen).toBeGreaterThan(0);
    expect(missing).toEqual([]);
  });

  it('are written whole, never built from pieces the scan cannot see', () => {
    const built: string[] = [];
    for (const file of sourceFiles(uiDir)) {
      const text = readFileSync(file, 'utf8');
      for (const m of text.matchAll(/ti-\$\{|\}-filled|['"]ti-['"]\s*\+/g)) built.push(`${relative(root, file)}: ${m[0]}`);
    }
    expect(built).toEqual([]);
  });

  it('draw the filled icons with the code points and font of the font’s filled sheet', () => {
    expect(ourFilled.size).toBeGreaterThan(0);
    for (const [name, content] of ourFilled) {
      expect(name.endsWith('-filled'), name).toBe(true);
      expect(outline.has(name), `${name} is not an outline name`).toBe(false);
      expect(fontFilled.get(name.slice(0, -'-filled'.length)), name).toBe(content);
      expect(ourFilledCss).toContain(`.ti.${name}`);
    }
    const fontUrl = /url\('@tabler\/icons-webfont\/([^']+)'\)/.exec(ourFilledCss)?.[1];
    expect(fontUrl).toBeDefined();
    expect(existsSync(join(root, 'node_modules', '@tabler', 'icons-webfont', fontUrl!))).toBe(true);
    expect(readFileSync(join(uiDir, 'styles', 'index.css'), 'utf8')).toContain("@import './iconsFilled.css';");
  });
});
