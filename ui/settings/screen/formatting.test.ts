// The settings screen's display helpers.
import { describe, expect, it } from 'vitest';
import { cloudStatusDetail, formatBackupSize, formatDateTime, uploadedDetail } from './formatting';

const when = '2026-03-04T05:06:07.000Z';
const local = new Date(when).toLocaleString();

describe('formatBackupSize', () => {
  it.each([
    [undefined, '—'],
    [0, '—'],
    [-5, '—'],
    [Number.NaN, '—'],
    [100, '1 KB'],
    [1023, '1 KB'],
    [1536, '2 KB'],
    [1_048_575, '1024 KB'],
    [1_048_576, '1.0 MB'],
    [5_347_737, '5.1 MB'],
  ])('%s bytes read %s', (bytes, text) => {
    expect(formatBackupSize(bytes)).toBe(text);
  });
});

describe('formatDateTime', () => {
  it.each([
    [undefined, ''],
    ['', ''],
    ['ayer', ''],
    [when, local],
  ])('%j reads %j', (iso, text) => {
    expect(formatDateTime(iso)).toBe(text);
  });
});

describe('server backup lines', () => {
  it.each([
    ['no status', null, null],
    ['no backup', { has_backup: false }, null],
    ['a backup with its size', { has_backup: true, fecha_backup: when, size_mb: 2.5 }, `${local}, 2.5 MB`],
    // Below a megabyte in kilobytes, as the local copies beside it.
    ['a small backup', { has_backup: true, fecha_backup: when, size_mb: 0.02 }, `${local}, 20 KB`],
    ['a size of 0', { has_backup: true, fecha_backup: when, size_mb: 0 }, `${local}, 0 KB`],
    ['no size', { has_backup: true, fecha_backup: when }, local],
  ])('the status line with %s', (_title, status, text) => {
    expect(cloudStatusDetail(status)).toBe(text);
  });

  it.each([
    ['a size', { fecha_backup: when, size_mb: 3 }, `(${local}, 3.0 MB)`],
    ['a small size', { fecha_backup: when, size_mb: 0.2 }, `(${local}, 205 KB)`],
    ['a size of 0', { fecha_backup: when, size_mb: 0 }, `(${local})`],
    ['no size', { fecha_backup: when }, `(${local})`],
  ])('the upload line with %s', (_title, data, text) => {
    expect(uploadedDetail(data)).toBe(text);
  });
});
