import { describe, expect, it } from 'vitest';
import {
  backupFileName,
  backupFolderIdOf,
  backupKindOf,
  backupTimeOf,
  backupTimestamp,
  isBackupFileName,
  MANUAL_PREFIX,
} from './backupNames';

describe('backup names', () => {
  it('writes the UTC time with hyphens for colons and full stops', () => {
    const when = new Date(Date.UTC(2025, 0, 31, 9, 5, 7, 42));
    expect(backupTimestamp(when)).toBe('2025-01-31T09-05-07-042Z');
    expect(backupFileName(MANUAL_PREFIX, when)).toBe('app.db.manual-2025-01-31T09-05-07-042Z.db');
    // With the id of the data folder that makes the copy; an id of another form is left out.
    expect(backupFileName(MANUAL_PREFIX, when, '3f9a0c1b2d4e')).toBe('app.db.manual-2025-01-31T09-05-07-042Z.3f9a0c1b2d4e.db');
    expect(backupFileName(MANUAL_PREFIX, when, '../x')).toBe('app.db.manual-2025-01-31T09-05-07-042Z.db');
  });

  it.each([
    ['app.db.manual-2025-01-31T09-05-07-042Z.db', 'manual', true],
    ['app.db.pre-restore-2025-01-31T09-05-07-042Z.db', 'pre-restore', true],
    ['app.db.auto-2025-01-31T09-05-07-042Z.db', 'auto', true],
    ['app.db.backup-2024-12-01T00-00-00-000Z.db', 'legacy', true],
    ['app.db.auto-2025-01-31T09-05-07-042Z.3f9a0c1b2d4e.db', 'auto', true],
    ['app.db.pre-restore-2025-01-31T09-05-07-042Z.3f9a0c1b2d4e.db', 'pre-restore', true],
    // A known prefix without ".db" has a kind but is no copy in the folder.
    ['app.db.auto-2025-01-31T09-05-07-042Z.db.txt', 'auto', false],
    ['app.db', null, false],
    ['notes.db', null, false],
    ['APP.DB.AUTO-2025-01-31T09-05-07-042Z.db', null, false],
    ['x-app.db.auto-2025.db', null, false],
    // Names that would lead elsewhere are never copies.
    ['app.db.auto-../../etc.db', 'auto', false],
    ['app.db.auto-a\\b.db', 'auto', false],
    ['..', null, false],
  ] as const)('%s has kind %s (a copy: %s)', (name, kind, isCopy) => {
    expect(backupKindOf(name)).toBe(kind);
    expect(isBackupFileName(name)).toBe(isCopy);
  });

  it.each([
    ['app.db.auto-2025-01-31T09-05-07-042Z.db', Date.UTC(2025, 0, 31, 9, 5, 7, 42)],
    ['app.db.pre-restore-2024-02-29T23-59-59-999Z.db', Date.UTC(2024, 1, 29, 23, 59, 59, 999)],
    ['app.db.backup-2023-07-04T12-00-00-000Z.db', Date.UTC(2023, 6, 4, 12, 0, 0, 0)],
    // No time stamp of the form the program writes, or an impossible date.
    ['app.db.backup-1700000000000.db', null],
    ['app.db.auto-2025-02-31T00-00-00-000Z.db', null],
    ['app.db.auto-2025-01-31T09:05:07.042Z.db', null],
    ['app.db.auto-2025-01-31T09-05-07-042Z', null],
    ['notes.db', null],
  ])('reads the time in %s', (name, time) => {
    expect(backupTimeOf(name)).toBe(time);
  });

  it.each([
    ['app.db.auto-2025-01-31T09-05-07-042Z.3f9a0c1b2d4e.db', Date.UTC(2025, 0, 31, 9, 5, 7, 42), '3f9a0c1b2d4e'],
    ['app.db.manual-2025-01-31T09-05-07-042Z.db', Date.UTC(2025, 0, 31, 9, 5, 7, 42), null],
    // Not an id of the form the program writes: no id, and no time either.
    ['app.db.auto-2025-01-31T09-05-07-042Z.3F9A0C1B2D4E.db', null, null],
    ['app.db.auto-2025-01-31T09-05-07-042Z.3f9a.db', null, null],
    ['app.db.auto-2025-01-31T09-05-07-042Z-3f9a0c1b2d4e.db', null, null],
  ])('reads the time and the maker in %s', (name, time, id) => {
    expect(backupTimeOf(name)).toBe(time);
    expect(backupFolderIdOf(name)).toBe(id);
  });
});
