// The exercise theory data: theory rows, their texts, their generative words and the lookup of
// an exercise's theory by name.
export {
  editableTheoryFields,
  legacyTheoryColumns,
  theoryContentFields,
  theoryHasContent,
  theoryPlaceholders,
  type EditableTheoryField,
  type ExerciseLegacyRow,
  type ExerciseTheory,
  type GenerativeWord,
  type LegacyTheoryColumn,
  type TheoryContentField,
} from './theoryFields';
export { ensureTheoryForBridge, getTheoryById, updateTheoryField } from './theoryRows';
export {
  createWordAndLink,
  getTheoryWords,
  getUnlinkedWords,
  linkWordToTheory,
  unlinkWordFromTheory,
} from './theoryWords';
export { getExerciseTheoryWithFallback, migrateFromLegacy } from './theoryLookup';
export { ensureRowTheory, exerciseNameOf, getRowTheory, type TheoryRowRef } from './rowTheory';
export { queueCatalogueWrite } from './writeQueue';
