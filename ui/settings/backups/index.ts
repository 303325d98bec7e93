// Local copies of the database: the backups folder, the copy names and the operations on them.
export {
  backupsToDelete,
  copyDatabase,
  createAutoBackup,
  createManualBackup,
  createPreRestoreBackup,
  deleteBackup,
  enforceRetention,
  listBackups,
  openBackupsFolder,
  restoreFromBackup,
  type BackupEntry,
} from './backups';
export { getBackupsFolder } from './backupsFolder';
export {
  AUTO_PREFIX,
  LEGACY_PREFIX,
  MANUAL_PREFIX,
  PRE_RESTORE_PREFIX,
  backupFileName,
  backupKindOf,
  backupTimeOf,
  backupTimestamp,
  isBackupFileName,
  type BackupKind,
} from './backupNames';
