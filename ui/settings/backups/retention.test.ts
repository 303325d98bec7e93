// What a retention removes, by scope: after an ordinary copy one regular and one pre-restore
// copy of this folder stay; after a held start's copy only the older automatic copies go.
import { describe, expect, it } from 'vitest';
import { backupsToDelete, type BackupEntry, type RetentionScope } from './backups';
import { backupKindOf, type BackupKind } from './backupNames';

const entry = (name: string, origin: BackupEntry['origin'] = 'own'): BackupEntry => ({
  name,
  path: `/m/Backup/${name}`,
  kind: backupKindOf(name) as BackupKind,
  sizeBytes: 1,
  createdAt: '',
  origin,
});

const folder = [
  entry('app.db.manual-2026-01-01T10-00-00-000Z.aaaaaaaaaaaa.db'),
  entry('app.db.backup-2025-12-01T10-00-00-000Z.db'),
  entry('app.db.pre-restore-2026-01-02T10-00-00-000Z.aaaaaaaaaaaa.db'),
  entry('app.db.pre-restore-2026-01-03T10-00-00-000Z.aaaaaaaaaaaa.db'),
  entry('app.db.auto-2026-01-04T10-00-00-000Z.aaaaaaaaaaaa.db'),
  entry('app.db.auto-2026-01-05T10-00-00-000Z.aaaaaaaaaaaa.db'),
  entry('app.db.auto-2026-01-01T09-00-00-000Z.bbbbbbbbbbbb.db', 'other'),
  entry('app.db.auto-2025-01-01T09-00-00-000Z.db', 'unknown'),
];
const justMade = '/m/Backup/app.db.auto-2026-01-06T10-00-00-000Z.aaaaaaaaaaaa.db';
const withNew = [...folder, entry('app.db.auto-2026-01-06T10-00-00-000Z.aaaaaaaaaaaa.db')];

describe('backupsToDelete', () => {
  it.each<[RetentionScope, string[]]>([
    [
      'all',
      [
        'app.db.auto-2026-01-05T10-00-00-000Z.aaaaaaaaaaaa.db',
        'app.db.auto-2026-01-04T10-00-00-000Z.aaaaaaaaaaaa.db',
        'app.db.manual-2026-01-01T10-00-00-000Z.aaaaaaaaaaaa.db',
        'app.db.backup-2025-12-01T10-00-00-000Z.db',
        'app.db.pre-restore-2026-01-02T10-00-00-000Z.aaaaaaaaaaaa.db',
      ],
    ],
    // A held start's copy: the manual, older and pre-restore copies all stay.
    ['automatic', ['app.db.auto-2026-01-05T10-00-00-000Z.aaaaaaaaaaaa.db', 'app.db.auto-2026-01-04T10-00-00-000Z.aaaaaaaaaaaa.db']],
  ])('in the scope %s removes only this folder’s older copies of its groups', (scope, removed) => {
    expect(backupsToDelete(withNew, justMade, scope).map((e) => e.name)).toEqual(removed);
  });

});
