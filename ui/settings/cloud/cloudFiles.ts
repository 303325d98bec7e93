// Names and paths of the server backup's working files in the application data folder.
import { appDataDir, join } from '../../platform/path';

export const DB_FILE = 'app.db';
/** The archive being uploaded; removed once the upload ends, whatever its outcome. */
export const UPLOAD_ARCHIVE = 'cloud_backup.tmp.zip';
/** The copy of the database that the archive packs; removed with the archive. */
export const UPLOAD_SNAPSHOT = 'cloud_backup.tmp.db';
/**
 * The upload on its way ({"startedAt", "bytes"}), written before the archive is sent and removed
 * once a status of the server has told whether that archive is the backup stored there.
 */
export const UPLOAD_RECORD = 'cloud_backup.sending.json';
/** The downloaded archive. */
export const DOWNLOAD_ARCHIVE = 'cloud_restore.tmp.zip';
/** The downloaded archive, unpacked. */
export const UNPACK_FOLDER = 'cloud_restore_tmp';
/**
 * Which server backup the restore brings back ({"fecha_backup": date or null}), written before the
 * marker, so that a resume records the same date; removed with the other working files.
 */
export const RESTORED_BACKUP_NOTE = 'cloud_restore.tmp.json';

/** The path of a name in the application data folder. */
export async function dataPath(...names: string[]): Promise<string> {
  return join(await appDataDir(), ...names);
}
