// The catalogue editing data: pick lists, song writes, exercise links, deletion and the creation
// and renaming of performers, languages, lines, collections and exercises.
export * from './editSongTables';
export * from './pickLists';
export * from './catalogueCreates';
export * from './songEdits';
export { deleteSongWithFile, type SongFileOutcome, type SongToDelete } from './deleteSong';
