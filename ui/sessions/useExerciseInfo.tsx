// The sessions screen's "Info del ejercicio": the exercise information dialog for an item, with
// the instruction the panel shows and a way to store an instruction from it.
import { useState } from 'react';
import { ExerciseInfoModal } from '../catalogue/ExerciseInfoModal';
import { useTranslation } from '../i18n';
import { showToast } from '../shell/toast';
import { updateItemConsigna, type SessionItem } from './data';
import { updateKeptItem, useKeptSessions } from './keptState';
import { draftKey, shownNote, useNoteDrafts } from './noteDrafts';
import { instructionWritesDone } from './noteWrites';
import { isPersonalEntry } from './sessionView';

const TAG = '[SessionsScreen]';
const kept = useKeptSessions;

export function useExerciseInfo(mounted: { readonly current: boolean }, items: readonly SessionItem[], selectOnly: (id: number) => void) {
  const { t } = useTranslation();
  const [infoItemId, setInfoItemId] = useState<number | null>(null);

  // The item becomes the focused and only selected one (the anchor stays), and the dialog opens
  // once the instruction writes under way (the panel stores its text when it is left) have
  // ended, so that its own write of the instruction comes after them. It appends to the text the
  // panel shows.
  const open = async (item: SessionItem) => {
    kept.setState({ focusedId: item.id });
    selectOnly(item.id);
    await instructionWritesDone();
    if (mounted.current) setInfoItemId(item.id);
  };

  const infoItem = infoItemId === null ? null : (items.find((item) => item.id === infoItemId) ?? null);

  const onConsignaUpdate = async (text: string) => {
    const itemId = infoItemId ?? kept.getState().focusedId;
    if (itemId === null) return;
    try {
      await updateItemConsigna(itemId, text);
    } catch (reason) {
      console.error(`${TAG} Error guardando consigna (info):`, reason);
      showToast(t('sessions.error_guardando_consigna', 'Error guardando la consigna'), 'error');
      throw reason;
    }
    // The panel and the list show the stored text, which holds what was being typed.
    updateKeptItem(itemId, { comentario: text });
    useNoteDrafts.getState().dropDraft(draftKey('instruction', itemId));
  };

  const dialog = (
    <ExerciseInfoModal
      isOpen={infoItem !== null}
      onClose={() => setInfoItemId(null)}
      scheduleItem={infoItem}
      consignaText={infoItem ? shownNote('instruction', infoItem.id, infoItem.comentario) : ''}
      onConsignaUpdate={onConsignaUpdate}
      showConsignaButton={infoItem !== null && !isPersonalEntry(infoItem)}
    />
  );

  return { open, dialog };
}
