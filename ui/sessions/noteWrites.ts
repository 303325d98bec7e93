// The text writes of the sessions screen's two panels and large editors. They may finish after
// the screen was left (a text is stored when its field goes away), so they change the kept state,
// never a visit's.
import { translate } from '../i18n/translate';
import { showToast } from '../shell/toast';
import { updateItemConsigna, updateSessionObjective } from './data';
import { updateKeptItem, updateKeptSession } from './keptState';

const TAG = '[SessionsScreen]';

/** Stores a session's objective; a failure is reported and rethrown. */
export async function saveObjective(sessionId: number, text: string): Promise<void> {
  try {
    await updateSessionObjective(sessionId, text);
    updateKeptSession(sessionId, { comentario: text });
  } catch (reason) {
    console.error(`${TAG} Error guardando objetivo:`, reason);
    showToast(translate('sessions.error_guardando_objetivo', 'Error guardando el objetivo'), 'error');
    throw reason;
  }
}

// The instruction writes in flight, so that a reader of the stored text can wait for them (the
// panel stores what was typed when its field is left).
let instructionWrites: Promise<unknown> = Promise.resolve();

/** Resolves once every instruction write started so far has ended. */
export const instructionWritesDone = (): Promise<unknown> => instructionWrites;

/** Stores a catalogue item's instruction; a failure is reported and rethrown. */
export function saveInstruction(itemId: number, text: string): Promise<void> {
  const write = storeInstruction(itemId, text);
  instructionWrites = Promise.all([instructionWrites, write.catch(() => undefined)]);
  return write;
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
