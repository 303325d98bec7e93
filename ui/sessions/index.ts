// The session planner's screen and the dialogs other parts of the program open.
export { SessionsScreen, clearSessionsCache, findMissingItems, sessionItemToPlayerItem } from './SessionsScreen';
export { SessionFormModal, emptySessionFormValues } from './SessionFormModal';
export type { SessionFormModalProps, SessionFormMode, SessionFormValues } from './SessionFormModal';
export { ScheduleSongModal } from './ScheduleSongModal';
export { MissingFileModal } from './MissingFileModal';
export { normalizeScheduleTime, parseClockTime, formatMinSec } from './scheduleTime';
export { parseCollectionPrefix } from './missingFile';
