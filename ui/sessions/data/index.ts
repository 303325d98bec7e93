// The session planner's data: sessions with their groups and themes, their items in play order,
// and the play schedule of each catalogue item.
export type * from './types';
export {
  createGroup,
  createThematic,
  getAllGroups,
  getAllThematics,
  getUsedGroups,
  getUsedThematics,
  renameGroup,
  renameThematic,
} from './classifications';
export {
  createSession,
  getSessions,
  markSessionAsViewed,
  sessionDateText,
  sessionSearchWords,
  setSessionTrash,
  updateSession,
  updateSessionObjective,
} from './sessions';
export { duplicateSession } from './duplicateSession';
export { todayDate } from './todayDate';
export { nextId, withIdQueue } from '../../db/writeQueue';
export {
  getCatalogueSessionItems,
  getPersonalSessionItems,
  getSessionItems,
  isPersonalItem,
  mergeSessionItems,
} from './sessionItems';
export {
  addSongToSession,
  isSongInSession,
  removeItemFromSession,
  removePersonalItemFromSession,
  updateItemAlias,
  updateItemConsigna,
  updatePersonalItemAlias,
} from './itemWrites';
export { reorderPersonalSessionItems, reorderSessionItems } from './reorder';
export { getScheduleConfig, saveScheduleConfig } from './schedule';
export { formatItemDuration, itemShownDuration } from './itemDuration';
