// "Info del Ejercicio": the theory of one session item or music row, copied as plain text, with
// selected or copied text appended to the item's instruction. The text appended after a copy is
// the one the dialog itself copied, kept here: never whatever is on the clipboard by then.
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { writeClipboardText } from '../platform/clipboard';
import { DialogToast, useDialogToast } from '../sessions/dialogToast';
import { ModalCard, TextSizeControl, primaryButtonClass, secondaryButtonClass } from '../shell/ModalCard';
import type { ExerciseTheory } from './theoryFields';
import { appendToConsigna, theoryCopyText } from './theoryLabels';
import { ensureRowTheory } from './rowTheory';
import { getTheoryById } from './theoryRows';
import { TheoryEditModal } from './TheoryEditModal';
import { TheoryView } from './TheoryView';

export const EXERCISE_INFO_Z_INDEX = 1500;
const DEFAULT_TEXT_SIZE = 13;

/** The item whose exercise the dialog shows. */
export interface ExerciseInfoItem {
  id_teoria?: number | null;
  id_temaejercicio_bridge?: number | null;
  /** The exercise's name. */
  name?: string | null;
  nombre?: string | null;
}

export interface ExerciseInfoModalProps {
  isOpen: boolean;
  onClose: () => void;
  scheduleItem: ExerciseInfoItem | null;
  /** The item's current instruction. */
  consignaText: string;
  /** Stores the extended instruction. */
  onConsignaUpdate: (text: string) => void | Promise<void>;
  showConsignaButton?: boolean;
}

export function ExerciseInfoModal(props: ExerciseInfoModalProps) {
  if (!props.isOpen || !props.scheduleItem) return null;
  const item = props.scheduleItem;
  // Another item makes a fresh dialog: its load, kept selection and copied text start anew.
  const key = `${item.id_teoria ?? ''}|${item.id_temaejercicio_bridge ?? ''}|${item.name ?? ''}`;
  return <ExerciseInfoBody key={key} {...props} scheduleItem={item} />;
}

/**
 * The theory of the item, as the music screen's detail panel shows it for the same row (see
 * rowTheory.ts); created empty for the item's link when it has none, so that it can be edited.
 */
function loadTheory(item: ExerciseInfoItem): Promise<ExerciseTheory | null> {
  return ensureRowTheory({ idTeoria: item.id_teoria, linkId: item.id_temaejercicio_bridge, name: item.name });
}

const iconButton =
  'flex h-[30px] w-[30px] items-center justify-center rounded-[7px] border-[0.5px] border-solid border-border-md bg-transparent p-0 text-text disabled:opacity-40';

function ExerciseInfoBody({
  onClose,
  scheduleItem,
  consignaText,
  onConsignaUpdate,
  showConsignaButton = true,
}: ExerciseInfoModalProps & { scheduleItem: ExerciseInfoItem }) {
  const { t } = useTranslation();
  const toast = useDialogToast();
  const [theory, setTheory] = useState<ExerciseTheory | null>(null);
  const [loading, setLoading] = useState(true);
  const [textSize, setTextSize] = useState(DEFAULT_TEXT_SIZE);
  const [selection, setSelection] = useState('');
  // What the dialog copied (its copy button, or a copy of a selection inside it); null before any.
  const [copied, setCopied] = useState<string | null>(null);
  const [editing, setEditing] = useState(false);
  const card = useRef<HTMLDivElement | null>(null);

  useEffect(() => {
    let cancelled = false;
    loadTheory(scheduleItem)
      .then((found) => {
        if (!cancelled) setTheory(found);
      })
      .catch((error: unknown) => {
        if (!cancelled) console.error('[ExerciseInfoModal] Error cargando teoría:', error);
      })
      .finally(() => {
        if (!cancelled) setLoading(false);
      });
    return () => {
      cancelled = true;
    };
    // One load per item: the body is made anew for another one.
    // eslint-disable-next-line react-hooks/exhaustive-deps -- deliberate, as said above
  }, []);

  // The selection and copies inside the card, watched while the dialog is open.
  useEffect(() => {
    const insideCard = (node: Node | null | undefined) => !!node && !!card.current?.contains(node);
    const onSelectionChange = () => {
      const current = document.getSelection();
      const text = current?.toString() ?? '';
      if (current && !current.isCollapsed && text.trim() !== '' && insideCard(current.anchorNode)) setSelection(text);
      else setSelection('');
    };
    const onCopy = () => {
      const current = document.getSelection();
      if (!current || !insideCard(current.anchorNode)) return;
      const text = current.toString();
      if (text.trim() !== '') setCopied(text);
    };
    document.addEventListener('selectionchange', onSelectionChange);
    document.addEventListener('copy', onCopy);
    return () => {
      document.removeEventListener('selectionchange', onSelectionChange);
      document.removeEventListener('copy', onCopy);
    };
  }, []);

  const copy = async () => {
    const text = theoryCopyText(theory);
    if (text === '') return toast.show(t('sessions.no_info_copiar', 'No hay información para copiar'));
    try {
      await writeClipboardText(text);
    } catch (error) {
      console.error('[ExerciseInfoModal] Error copiando:', error);
      toast.show(t('sessions.no_copiar', 'No se pudo copiar'));
      return;
    }
    setCopied(text);
    toast.show(t('sessions.info_copiado', 'Copiado al portapapeles'));
  };

  const appendToInstruction = async () => {
    const text = selection.trim() !== '' ? selection.trim() : (copied ?? '').trim();
    setSelection('');
    setCopied(null);
    if (text === '') return;
    try {
      await onConsignaUpdate(appendToConsigna(consignaText, text));
    } catch {
      // The caller has said why the instruction was not stored.
      return;
    }
    toast.show(t('sessions.info_agregado', 'Agregado a la consigna'));
    document.getSelection()?.removeAllRanges();
  };

  const title = t('sessions.info_titulo', 'Info del Ejercicio');
  const subtitle = scheduleItem.name || scheduleItem.nombre || '';
  const canAppend = selection.trim() !== '' || copied !== null;

  return (
    <ModalCard
      zIndex={EXERCISE_INFO_Z_INDEX}
      width={560}
      onClose={onClose}
      label={title}
      testId="exercise-info"
      cardRef={card}
      header={
        <div className="flex items-start justify-between gap-[8px]">
          <div className="min-w-0">
            <div className="font-semibold" style={{ fontSize: textSize + 1 }}>
              {title}
            </div>
            {subtitle && <div className="truncate text-[12px] text-text-muted">{subtitle}</div>}
          </div>
          <TextSizeControl size={textSize} onSize={setTextSize} />
        </div>
      }
      footer={
        <div className="flex items-center justify-between gap-[8px]">
          <div className="flex items-center gap-[6px]">
            <button
              type="button"
              data-testid="info-copy"
              title={t('sessions.info_copiar', 'Copiar')}
              onClick={() => void copy()}
              className={iconButton}
            >
              <i className="ti ti-copy text-[15px]" aria-hidden="true" />
            </button>
            {showConsignaButton && (
              <button
                type="button"
                data-testid="info-append"
                title={t('sessions.info_agregar_consigna', '+ a Consigna')}
                disabled={!canAppend}
                // Pressing the button must not take away the selection it is about to append.
                onMouseDown={(event) => event.preventDefault()}
                onClick={() => void appendToInstruction()}
                className={`${iconButton} w-auto px-[8px] text-[12px]`}
              >
                {t('sessions.info_agregar_consigna', '+ a Consigna')}
              </button>
            )}
          </div>
          <div className="flex items-center gap-[6px]">
            <button
              type="button"
              data-testid="info-edit"
              disabled={!theory}
              onClick={() => setEditing(true)}
              className={secondaryButtonClass}
            >
              {t('sessions.info_editar', 'Editar')}
            </button>
            <button
              type="button"
              data-testid="info-close"
              onClick={onClose}
              className={primaryButtonClass}
            >
              {t('sessions.info_cerrar', 'Cerrar')}
            </button>
          </div>
        </div>
      }
      outside={
        editing && theory ? (
          <TheoryEditModal
            idTeoria={theory.id}
            ejercicioNombre={subtitle}
            onClose={() => setEditing(false)}
            onUpdated={() => {
              const id = theory.id;
              getTheoryById(id)
                .then((found) => setTheory(found))
                .catch((error: unknown) => console.error('[ExerciseInfoModal] Error recargando teoría:', error));
            }}
          />
        ) : null
      }
    >
      <div className="min-h-[80px]" data-testid="exercise-info-body">
        {loading ? (
          <div className="py-[16px] text-center text-text-muted">{t('sessions.cargando', 'Cargando...')}</div>
        ) : (
          <TheoryView teoTeoria={theory} fontSize={textSize} emptyText={t('sessions.info_sin_info', 'Sin información del ejercicio')} />
        )}
      </div>
      <DialogToast message={toast.message} bottom={12} inCard />
    </ModalCard>
  );
}
