// The settings screen's display helpers.
import { describe, expect, it } from 'vitest';
import { cloudStatusDetail, formatBackupSize, uploadedDetail } from './formatting';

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

describe('server backup lines', () => {
  it.each([
    ['no status', null, null],
    ['no backup', { has_backup: false }, null],
    // The server's number of megabytes as it gives it, and " MB".
    ['a backup with its size', { has_backup: true, fecha_backup: when, size_mb: 2.5 }, `${local}, 2.5 MB`],
    ['a small backup', { has_backup: true, fecha_backup: when, size_mb: 0.02 }, `${local}, 0.02 MB`],
    ['a whole number', { has_backup: true, fecha_backup: when, size_mb: 3 }, `${local}, 3 MB`],
    ['a size of 0', { has_backup: true, fecha_backup: when, size_mb: 0 }, `${local}, 0 MB`],
    ['no size', { has_backup: true, fecha_backup: when }, local],
  ])('the status line with %s', (_title, status, text) => {
    expect(cloudStatusDetail(status)).toBe(text);
  });

  it.each([
    ['a size', { fecha_backup: when, size_mb: 3 }, `(${local}, 3 MB)`],
    ['a small size', { fecha_backup: when, size_mb: 0.02 }, `(${local}, 0.02 MB)`],
    ['a size of 0', { fecha_backup: when, size_mb: 0 }, `(${local})`],
    ['no size', { fecha_backup: when }, `(${local})`],
  ])('the upload line with %s', (_title, data, text) => {
    expect(uploadedDetail(data)).toBe(text);
  });
});
