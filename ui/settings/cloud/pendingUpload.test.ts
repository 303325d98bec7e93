// The date and size rules that tell a server backup from another: whether two date texts name one
// backup, and whether the stored backup is the upload a record describes.
import { describe, expect, it } from 'vitest';
import { sameBackupDate } from './cloudBackup';
import { isPendingUploadStored } from './pendingUpload';

describe('sameBackupDate', () => {
  it.each<[string | null | undefined, string | null | undefined, boolean]>([
    ['2026-03-01T08:00:05.123Z', '2026-03-01T08:00:05.123Z', true],
    ['2026-03-01T08:00:05.123Z', '2026-03-01T05:00:05.123-03:00', true],
    // A text to the second names its whole second.
    ['2026-03-01T08:00:05Z', '2026-03-01T08:00:05.999Z', true],
    ['2026-03-01T08:00:05.999Z', '2026-03-01T08:00:05Z', true],
    ['2026-03-01T08:00:05Z', '2026-03-01T08:00:06.000Z', false],
    ['2026-03-01T08:00:05.123Z', '2026-03-01T08:00:05.124Z', false],
    ['2026-03-01T08:00:05Z', '2026-03-01T08:00:04Z', false],
    ['ayer', 'ayer', true],
    ['ayer', 'hoy', false],
    ['', '', false],
    [null, '2026-03-01T08:00:05Z', false],
    [undefined, undefined, false],
  ])('%j and %j: %s', (a, b, same) => {
    expect(sameBackupDate(a, b)).toBe(same);
  });
});

describe('isPendingUploadStored', () => {
  const record = { startedAt: '2026-03-01T08:00:05.400Z', bytes: 3_250_000 }; // 3.0995... MB
  it.each<[string, { has_backup: boolean; fecha_backup?: string; size_mb?: number }, boolean]>([
    ['stored after the start, of that size', { has_backup: true, fecha_backup: '2026-03-01T08:00:07.000Z', size_mb: 3.1 }, true],
    ['dated in the second the sending began, to the second', { has_backup: true, fecha_backup: '2026-03-01T08:00:05Z', size_mb: 3.1 }, true],
    ['dated before the start', { has_backup: true, fecha_backup: '2026-03-01T08:00:05.399Z', size_mb: 3.1 }, false],
    ['dated the second before, to the second', { has_backup: true, fecha_backup: '2026-03-01T08:00:04Z', size_mb: 3.1 }, false],
    ['of another size', { has_backup: true, fecha_backup: '2026-03-01T08:00:07.000Z', size_mb: 3.12 }, false],
    ['without a size', { has_backup: true, fecha_backup: '2026-03-01T08:00:07.000Z' }, false],
    ['without a date', { has_backup: true, size_mb: 3.1 }, false],
    ['with a date that does not read', { has_backup: true, fecha_backup: 'hoy', size_mb: 3.1 }, false],
    ['no backup', { has_backup: false }, false],
  ])('%s: %s', (_title, status, stored) => {
    expect(isPendingUploadStored(record, status)).toBe(stored);
  });
});
