// The personal music library: collections made from computer folders, their items, and
// personal songs placed in sessions.
export * from './personalCollections';
export * from './personalItems';
export * from './sessionPlaces';
export * from './folderScanner';
export type * from './types';
export * from './playlists';
