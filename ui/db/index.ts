// The interface's database module: the shared connection to "app.db", the table helpers and
// the schema migrations.
export { closeDb, connectionString, getDb, getReadDb, readDbIfOpen, withDbClosed } from './connection';
export { ensureColumn, getExistingIds, tableExists, tableInfo, tableName, type ColumnInfo } from './tables';
export { upsertRows, type RowRecord } from './upsert';
export { nextId, withIdQueue } from './writeQueue';
export { ensureMetaSync, getLastSyncAt, setLastSyncAt } from './metaSync';
export { ensurePersonalDurations, runLocalMigrations } from './migrations';
export {
  hasSqliteHeader,
  isSoundDatabase,
  putDatabaseInPlace,
  type DatabaseSource,
} from './putInPlace';
export {
  DOWNLOAD_RUNNING,
  REPLACEMENT_RUNNING,
  isDatabaseReplacementRunning,
  runDatabaseReplacement,
  useDatabaseReplacement,
} from './replacement';
