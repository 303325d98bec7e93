// The text writes of the sessions screen's two panels and large editors. They may finish after
// the screen was left (a text is stored when its field goes away), so they change the kept state,
// never a visit's.
import { translate } from '../i18n/translate';
import { showToast } from '../shell/toast';
import { updateItemConsigna, updateSessionObjective } from './data';
import { updateKeptItem, updateKeptSession } from './keptState';

const TAG = '[SessionsScreen]';

// The writes in flight of each kind, so that a reader of the stored text can wait for them (the
// panel stores what was typed when its field is left, which a click elsewhere does).
const inFlight = { objective: Promise.resolve() as Promise<unknown>, instruction: Promise.resolve() as Promise<unknown> };

function tracked(kind: keyof typeof inFlight, write: Promise<void>): Promise<void> {
  inFlight[kind] = Promise.all([inFlight[kind], write.catch(() => undefined)]);
  return write;
}

/** Resolves once every objective write started so far has ended. */
export const objectiveWritesDone = (): Promise<unknown> => inFlight.objective;

/** Resolves once every instruction write started so far has ended. */
export const instructionWritesDone = (): Promise<unknown> => inFlight.instruction;

/** Stores a session's objective; a failure is reported and rethrown. */
export function saveObjective(sessionId: number, text: string): Promise<void> {
  return tracked('objective', storeObjective(sessionId, text));
}

async function storeObjective(sessionId: number, text: string): Promise<void> {
  try {
    await updateSessionObjective(sessionId, text);
    updateKeptSession(sessionId, { comentario: text });
  } catch (reason) {
    console.error(`${TAG} Error guardando objetivo:`, reason);
    showToast(translate('sessions.error_guardando_objetivo', 'Error guardando el objetivo'), 'error');
    throw reason;
  }
}

/** Stores a catalogue item's instruction; a failure is reported and rethrown. */
export function saveInstruction(itemId: number, text: string): Promise<void> {
  return tracked('instruction', storeInstruction(itemId, text));
}

async function storeInstruction(itemId: number, text: string): Promise<void> {
  try {
    await updateItemConsigna(itemId, text);
    updateKeptItem(itemId, { comentario: text });
  } catch (reason) {
    console.error(`${TAG} Error guardando consigna:`, reason);
    showToast(translate('sessions.error_guardando_consigna', 'Error guardando la consigna'), 'error');
    throw reason;
  }
}
