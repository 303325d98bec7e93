// The library screen's rules as tables, and the attachment lookup on a real notes folder through
// the headless host's file-system bridge.
import { mkdirSync, mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { Store } from '../platform/store';
import { releaseHeadlessHost, attachHeadlessHost, type HeadlessHost } from '../platform/testing/headlessHost';
import type { BibliotecaItem } from './bibliotecaQueries';
import { filterItems, formatContentDate, itemDate, sortItems } from './bibliotecaView';
import { NOT_IN_APUNTES, NO_APUNTES_FOLDER, locateApunte } from './openApunte';

const item = (id: number, fields: Partial<BibliotecaItem> = {}): BibliotecaItem => ({
  id_tbl: id,
  titulo: `Nota ${id}`,
  nota: '',
  fecha: null,
  glosario: 0,
  id_fuente: null,
  link: null,
  id_archivonotas: null,
  esvideo: 0,
  adicional: null,
  fecha_subida: null,
  updated_at: null,
  leido: 0,
  autor: null,
  archivo_nombre: null,
  ...fields,
});

describe('library screen rules', () => {
  it('shows dates as day/month/year from the upload date, else the date', () => {
    const cases: Array<[Partial<BibliotecaItem>, string]> = [
      [{ fecha_subida: '2024-03-07 10:00:00' }, '07/03/2024'],
      [{ fecha_subida: '', fecha: '2023-12-01' }, '01/12/2023'],
      [{ fecha: '7 de marzo' }, '7 de marzo'],
      [{}, ''],
    ];
    for (const [fields, shown] of cases) expect(itemDate(item(1, fields)), JSON.stringify(fields)).toBe(shown);
    expect(formatContentDate('2024-03')).toBe('2024-03');
  });

  it('filters by title or author and by the unread mark', () => {
    const items = [
      item(1, { titulo: 'Ronda inicial', autor: 'Marta Quiroga', leido: 1 }),
      item(2, { titulo: 'Glosario: vivencia', autor: 'Equipo', leido: 0 }),
      item(3, { titulo: 'Música', autor: null, leido: 0 }),
    ];
    const cases: Array<[string, boolean, number[]]> = [
      ['', false, [1, 2, 3]],
      ['  RONDA ', false, [1]],
      ['quiroga', false, [1]],
      ['música', false, [3]],
      ['', true, [2, 3]],
      ['ronda', true, []],
    ];
    for (const [search, unread, ids] of cases) {
      expect(filterItems(items, search, unread).map((i) => i.id_tbl), `${search}/${unread}`).toEqual(ids);
    }
  });

  it('sorts by title without case or accents, or by date newest first', () => {
    const items = [
      item(1, { titulo: 'órbita', fecha_subida: '2024-01-02' }),
      item(2, { titulo: 'Abrazo', fecha_subida: '', fecha: '2024-05-01' }),
      item(3, { titulo: 'nube', fecha_subida: null, fecha: null }),
      item(4, { titulo: null, fecha_subida: '2025-01-01' }),
    ];
    expect(sortItems(items, 'alpha').map((i) => i.id_tbl)).toEqual([4, 2, 3, 1]);
    expect(sortItems(items, 'date').map((i) => i.id_tbl)).toEqual([4, 2, 1, 3]);
  });
});

describe('attachments in the notes folder', () => {
  let host: HeadlessHost;
  let folder: string;
  beforeAll(async () => {
    host = await attachHeadlessHost();
    folder = mkdtempSync(join(tmpdir(), 'kir-apuntes-'));
    writeFileSync(join(folder, 'guia.pdf'), 'pdf');
    mkdirSync(join(folder, 'sub'));
    writeFileSync(join(folder, 'sub', 'solo-aqui.pdf'), 'pdf');
    mkdirSync(join(folder, 'carpeta.pdf'));
  });
  afterAll(() => releaseHeadlessHost(host));

  it('finds a file of the top level by name without regard to case, the path built from the listing', async () => {
    const config = await Store.load('config.json', { autoSave: true });
    expect(await locateApunte('guia.pdf')).toEqual({ alert: NO_APUNTES_FOLDER });
    const cases: Array<[string, string, { path: string } | { alert: string }]> = [
      [folder, 'Guia.PDF', { path: join(folder, 'guia.pdf') }],
      [folder + '/', 'guia.pdf', { path: join(folder, 'guia.pdf') }],
      [folder, 'solo-aqui.pdf', { alert: NOT_IN_APUNTES }],
      [folder, 'carpeta.pdf', { alert: NOT_IN_APUNTES }],
      [folder, 'otro.pdf', { alert: NOT_IN_APUNTES }],
    ];
    for (const [stored, wanted, found] of cases) {
      await config.set('apuntesBasePath', stored);
      expect(await locateApunte(wanted), `${stored} ${wanted}`).toEqual(found);
    }
  });
});
