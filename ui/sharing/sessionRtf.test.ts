import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { initI18n, switchLanguage } from '../i18n/setup';
import { open } from '../platform/dialog';
import { releaseHeadlessHost, attachHeadlessHost, type HeadlessHost } from '../platform/testing/headlessHost';
import type { SummaryData, SummaryLine } from './sessionEmail';
import { buildSessionRtf, rtfDate, rtfEscape, writeSessionRtf } from './sessionRtf';

const session: SummaryData = {
  nombre: 'Clase {martes}',
  fecha: '2024-05-01 00:00:00',
  grupo: 'Grupo Ñandú',
  tematica: 'Alegría',
  objetivo: 'Primera línea\nsegunda línea',
};

const lines: SummaryLine[] = [
  { ejercicio: 'Caminar', tema: 'Vals', artista: 'Ana', duracion: '3:05', consigna: 'Andar suave\r\n\r\n2 vueltas' },
  { ejercicio: 'Ronda', tema: 'C:\\música\\x', artista: '', duracion: '—', consigna: '   ' },
  { ejercicio: 'Relajación', tema: 'Fin', artista: 'Bruno', duracion: '4:00', consigna: 'Respirar' },
];

const day = new Date(2025, 0, 9);

/** The document as a reader sees it: unrtf's plain text, without its own header lines. */
function readAsText(document: string): string {
  const folder = mkdtempSync(join(tmpdir(), 'kir-rtf-'));
  try {
    const file = join(folder, 'doc.rtf');
    execFileSync('sh', ['-c', 'cat > "$0"', file], { input: document });
    // unrtf writes Latin-1 letters as single bytes and characters beyond as "?".
    const out = execFileSync('unrtf', ['--text', file], { stdio: ['ignore', 'pipe', 'ignore'] }).toString('latin1');
    return out.split('-----------------\n')[1];
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

describe('the RTF document', () => {
  beforeAll(async () => {
    await initI18n();
    await switchLanguage('es');
  });

  it('escapes text for RTF', () => {
    const cases: Array<[string | null | undefined, string]> = [
      ['plain text 123', 'plain text 123'],
      ['{a}', '\\{a\\}'],
      ['a\\b', 'a\\\\b'],
      ['ñ', "\\'f1"],
      ['Ñandú ·', "\\'d1and\\'fa \\'b7"],
      ['€', '\\u8364?'],
      ['\uff01', '\\u-255?'],
      ['😀', '\\u-10179?\\u-8704?'],
      ['—', '\\u8212?'],
      // C1 controls: the code page would read \'80 as the euro sign.
      ['\u0080', '\\u128?'],
      ['a\nb\tc', 'a\nb\tc'],
      ['', ''],
      [null, ''],
    ];
    for (const [input, output] of cases) expect(rtfEscape(input), String(input)).toBe(output);
  });

  it('writes dates as day/month/year', () => {
    const cases: Array<[string | null, string]> = [
      ['', ''],
      [null, ''],
      ['2024-05', '2024-05'],
      ['2024-05-01', '01/05/2024'],
      ['2024-05-01 10:00:00', '01/05/2024'],
      ['01/05/2024 raro', '01/05/2024'],
    ];
    for (const [input, output] of cases) expect(rtfDate(input), String(input)).toBe(output);
  });

  it('reads back as the session summary', () => {
    const document = buildSessionRtf(session, lines, day);
    expect(/^[\x00-\x7f]*$/.test(document)).toBe(true);
    expect(document.startsWith('{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Calibri;}}')).toBe(true);
    expect(document).toContain(
      '\\trowd\\trgaph70\\trleft-70\\clbrdrt\\brdrs\\brdrw10\\clbrdrl\\brdrs\\brdrw10\\clbrdrb\\brdrs\\brdrw10\\clbrdrr\\brdrs\\brdrw10\\cellx500',
    );
    // unrtf shows runs of blanks as one, and starts the first paragraph after a table with the
    // tab it puts before each cell.
    expect(readAsText(document)).toBe(
      [
        'Clase {martes}',
        '',
        'Fecha: 01/05/2024',
        'Grupo: Grupo Ñandú',
        'Temática: Alegría',
        'Objetivo: Primera líneasegunda línea',
        '',
        'TEMAS DE LA SESIÓN',
        '',
        '',
        '\t#\tEjercicio\tTema\tIntérprete\tDur.',
        '\t1\tCAMINAR\tVals\tAna\t3:05',
        '\t2\tRONDA\tC:\\música\\x\t\t?',
        '\t3\tRELAJACIÓN\tFin\tBruno\t4:00',
        '',
        '\tCONSIGNAS',
        '',
        '1. CAMINAR',
        'Andar suave',
        '',
        '2 vueltas',
        '',
        '3. RELAJACIÓN',
        'Respirar',
        '',
        'Generado por Kir Tavelin Desktop · 09/01/2025',
        '',
        '',
        '',
      ].join('\n'),
    );
  });

  it('leaves out the lines and the instructions a session does not have', () => {
    const bare: SummaryData = { nombre: 'Sola', fecha: '', grupo: '', tematica: '', objetivo: '' };
    const text = readAsText(buildSessionRtf(bare, [{ ...lines[0], consigna: '' }], day));
    expect(text).toContain('\nFecha: \n');
    expect(text).not.toContain('Grupo:');
    expect(text).not.toContain('Temática:');
    expect(text).not.toContain('Objetivo:');
    expect(text).not.toContain('CONSIGNAS');
    expect(text).toContain('\t1\tCAMINAR\tVals\tAna\t3:05');
  });

  it('escapes a date that is not one', () => {
    const cases: Array<[string, string]> = [
      ['{\\b}\\par-x', '\\{\\\\b\\}\\\\par-x'],
      ['{x}}-{y-\\z', '\\\\z/\\{y/\\{x\\}\\}'],
    ];
    for (const [fecha, written] of cases) {
      const document = buildSessionRtf({ nombre: 'x', fecha, grupo: '', tematica: '', objetivo: '' }, [], day);
      expect(document, fecha).toContain(`Fecha:\\b0  ${written}\\par`);
    }
  });
});

describe('writing the RTF document', () => {
  let host: HeadlessHost;
  let folder: string;
  beforeAll(async () => {
    host = await attachHeadlessHost();
    folder = mkdtempSync(join(tmpdir(), 'kir-rtf-'));
    // The test's folder picked in the host's folder dialog, as a user would: the host then lets
    // the page write below it.
    await host.scriptDialogs([{ ok: folder }]);
    expect(await open({ directory: true })).toBe(folder);
  });
  afterAll(async () => {
    rmSync(folder, { recursive: true, force: true });
    await releaseHeadlessHost(host);
  });

  it('writes the document as the whole file, and fails where there is no such folder', async () => {
    const path = join(folder, 'Clase.rtf');
    await writeSessionRtf('{\\rtf1 vieja y larga}', path);
    await writeSessionRtf('{\\rtf1 x}', path);
    expect(readFileSync(path, 'utf8')).toBe('{\\rtf1 x}');

    await expect(writeSessionRtf('{\\rtf1 x}', join(folder, 'no existe', 'a.rtf'))).rejects.toMatch(/No such file or directory/);
    await expect(writeSessionRtf('{\\rtf1 x}', join(path, 'a.rtf'))).rejects.toMatch(/Not a directory/);
  });
});
