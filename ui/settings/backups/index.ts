// Local copies of the database: the backups folder, the copy names and the operations on them.
export {
  backupOriginOf,
  backupsToDelete,
  copyDatabase,
  createAutoBackup,
  createHeldAutoBackup,
  createManualBackup,
  createPreRestoreBackup,
  deleteBackup,
  enforceRetention,
  listBackups,
  openBackupsFolder,
  restoreFromBackup,
  type BackupEntry,
  type BackupOrigin,
  type RetentionScope,
} from './backups';
export { getBackupsFolder } from './backupsFolder';
export { FOLDER_ID_FILE, dataFolderId } from './dataFolderId';
export {
  AUTO_PREFIX,
  LEGACY_PREFIX,
  MANUAL_PREFIX,
  PRE_RESTORE_PREFIX,
  backupFileName,
  backupFolderIdOf,
  backupKindOf,
  backupTimeOf,
  backupTimestamp,
  isBackupFileName,
  type BackupKind,
} from './backupNames';
