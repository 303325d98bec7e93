// The server backup: upload, status, restore, the resume of an interrupted restore and its marker.
export {
  AUTO_BACKUP_INTERVAL_MS,
  LAST_BACKUP_KEY,
  autoBackupHold,
  getCloudBackupStatus,
  isCloudUploadRunning,
  isForeignCloudBackup,
  needsAutoCloudBackup,
  readLastCloudBackupAt,
  recordCloudBackup,
  sameBackupDate,
  settlePendingUpload,
  uploadBackupToCloud,
  type AutoBackupHold,
  type CloudBackupStatus,
  type CloudStatusView,
  type CloudUploadResult,
} from './cloudBackup';
export {
  DAMAGED_DB_IN_ARCHIVE,
  NO_CLOUD_BACKUP,
  NO_DB_IN_ARCHIVE,
  restoreBackupFromCloud,
  resumeCloudRestore,
  type ResumeOutcome,
} from './cloudRestore';
export { foreignBackupOnServer, mayReplaceCloudBackup } from './replaceQuestion';
export { RESTORE_STATE_FILE, clearRestoreState, readRestoreState, writeRestoreState } from './restoreState';
