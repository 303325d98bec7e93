// The large editors of the sessions screen: the selected session's objective and the focused
// item's instruction, each starting with the text its panel shows.
import { useTranslation } from '../i18n';
import { showToast } from '../shell/toast';
import type { SessionItem, SessionSummary } from './data';
import { LargeNoteEditor } from './LargeNoteEditor';
import { saveInstruction, saveObjective } from './noteWrites';
import { draftKey, shownNote, useNoteDrafts, type NoteKind } from './noteDrafts';
import { isPersonalEntry, itemExerciseLabel } from './sessionView';

export interface NoteEditorsProps {
  open: NoteKind | null;
  session: SessionSummary | null;
  focusedItem: SessionItem | null;
  fontSize: number;
  onClose: () => void;
}

export function NoteEditors({ open, session, focusedItem, fontSize, onClose }: NoteEditorsProps) {
  const { t } = useTranslation();
  if (open === 'objective' && session) {
    return (
      <LargeNoteEditor
        title={t('sessions.objetivo_titulo', 'Objetivo — {{nombre}}', { nombre: session.name ?? '' })}
        initialText={shownNote('objective', session.id, session.comentario)}
        width={700}
        height={500}
        minTextHeight={320}
        fontSize={fontSize}
        resizable
        testId="objective-editor"
        onCancel={onClose}
        onSave={async (text) => {
          await saveObjective(session.id, text);
          useNoteDrafts.getState().dropDraft(draftKey('objective', session.id));
          onClose();
          showToast(t('sessions.objetivo_guardado', 'Objetivo guardado'));
        }}
      />
    );
  }
  if (open === 'instruction' && focusedItem && !isPersonalEntry(focusedItem)) {
    const label = itemExerciseLabel(focusedItem);
    return (
      <LargeNoteEditor
        title={label === '—' ? t('sessions.consigna', 'Consigna') : label}
        initialText={shownNote('instruction', focusedItem.id, focusedItem.comentario)}
        width={600}
        height={440}
        minTextHeight={280}
        fontSize={fontSize}
        resizable={false}
        testId="instruction-editor"
        onCancel={onClose}
        onSave={async (text) => {
          await saveInstruction(focusedItem.id, text);
          useNoteDrafts.getState().dropDraft(draftKey('instruction', focusedItem.id));
          onClose();
          showToast(t('sessions.consigna_guardada', 'Consigna guardada'));
        }}
      />
    );
  }
  return null;
}
