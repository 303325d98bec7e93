// The import of iTunes and Winamp playlists as imported sessions, and its dialogs.
export { createImportedSession, insertPersonalSessionItem } from './importedSession';
export { importDuration, nameFromPath, playlistSessionDate, roundedSeconds, typeFromPath } from './importText';
export { distinctProxyYears, importItunesPlaylists, pickItunesXml, playlistsFromYear } from './itunesImport';
export { ITUNES_RUTA, WINAMP_RUTA, ensureItunesCollection, ensureWinampCollection } from './pseudoCollections';
export {
  ML_PATH_MISSING,
  UPLOAD_RUNNING,
  WinampRescanError,
  getWinampMlPath,
  importWinamp,
  pickWinampMlFolder,
  rescanWinamp,
  setWinampMlPath,
} from './winampImport';
export { ItunesImportModal } from './ItunesImportModal';
export { WinampImportModal } from './WinampImportModal';
export { WinampRescanModal } from './WinampRescanModal';
export type * from './types';
