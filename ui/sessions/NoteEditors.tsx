// The large editors of the sessions screen: a session's objective and an item's instruction, each
// starting with the text its panel shows.
//
// An editor belongs to the session or item it was opened for: its title and the text it stores
// stay that subject's, whatever the screen's focus does meanwhile (the focus follows the player,
// which may move on to the next song while the editor is open).
import { useTranslation } from '../i18n';
import { showToast } from '../shell/toast';
import type { SessionItem, SessionSummary } from './data';
import { LargeNoteEditor } from './LargeNoteEditor';
import { saveInstruction, saveObjective } from './noteWrites';
import { draftKey, shownNote, useNoteDrafts } from './noteDrafts';
import { itemExerciseLabel } from './sessionView';

/** The subject an editor was opened for, as it was then. */
export type NoteEditorTarget =
  | { kind: 'objective'; session: SessionSummary }
  | { kind: 'instruction'; item: SessionItem };

export interface NoteEditorsProps {
  target: NoteEditorTarget | null;
  fontSize: number;
  onClose: () => void;
}

export function NoteEditors({ target, fontSize, onClose }: NoteEditorsProps) {
  const { t } = useTranslation();
  if (target?.kind === 'objective') {
    const session = target.session;
    return (
      <LargeNoteEditor
        key={`objective:${session.id}`}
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
  if (target?.kind === 'instruction') {
    const item = target.item;
    const label = itemExerciseLabel(item);
    return (
      <LargeNoteEditor
        key={`instruction:${item.id}`}
        title={label === '—' ? t('sessions.consigna', 'Consigna') : label}
        initialText={shownNote('instruction', item.id, item.comentario)}
        width={600}
        height={440}
        minTextHeight={280}
        fontSize={fontSize}
        resizable={false}
        testId="instruction-editor"
        onCancel={onClose}
        onSave={async (text) => {
          await saveInstruction(item.id, text);
          useNoteDrafts.getState().dropDraft(draftKey('instruction', item.id));
          onClose();
          showToast(t('sessions.consigna_guardada', 'Consigna guardada'));
        }}
      />
    );
  }
  return null;
}
