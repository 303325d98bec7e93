// The panel at the right of the music list: the selected row's exercise with its ten theory
// texts, the favourite marks of its link, and the inline editing of one theory text.
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import {
  ensureTheoryForBridge,
  exerciseNameOf,
  getRowTheory,
  getTheoryById,
  type EditableTheoryField,
  type ExerciseTheory,
  updateTheoryField,
} from '../catalogue/theory';
import { TheoryEditModal } from '../catalogue/TheoryEditModal';
import { useColortemaChangeStore } from './colortemaChangeStore';
import { createMarkWriter, hasHeart, hasStar, marksValue, type MarkKind } from './musicMarks';
import type { MusicItem } from './types';

export const INFO_ACCENT = '#00BFFF';

/** The theory buttons in order: number, label and the theory field each one shows. */
export const theoryButtons: ReadonlyArray<{ number: number; label: string; field: EditableTheoryField }> = [
  { number: 1, label: 'Descripción', field: 'boton01' },
  { number: 2, label: 'Objetivo', field: 'boton02' },
  { number: 3, label: 'Observación', field: 'boton03' },
  { number: 4, label: 'Significado Exist.', field: 'boton04' },
  { number: 5, label: 'Consigna', field: 'boton05' },
  { number: 6, label: 'Efecto Regulador', field: 'boton06' },
  { number: 7, label: 'Notas Extras', field: 'boton07' },
  { number: 8, label: 'Que Ver?', field: 'boton08' },
  { number: 9, label: 'Contexto', field: 'boton09' },
  { number: 10, label: 'ZELUR 2009', field: 'zelur2009' },
];

const isPersonal = (row: MusicItem | null) => row?.source === 'personal';

const fieldText = (theory: ExerciseTheory | null, field: EditableTheoryField): string => {
  const value = theory?.[field];
  return typeof value === 'string' ? value : value == null ? '' : String(value);
};

const hasText = (theory: ExerciseTheory | null, field: EditableTheoryField) =>
  fieldText(theory, field).trim() !== '';

/** The button shown first: the first one whose field has text, or the first button. */
export function firstFilledButton(theory: ExerciseTheory | null): number {
  const index = theoryButtons.findIndex((b) => hasText(theory, b.field));
  return index < 0 ? 0 : index;
}

/** Whether a row has a theory to look up: a catalogue row with an exercise name. */
export function rowHasTheory(row: MusicItem | null): boolean {
  if (!row || isPersonal(row)) return false;
  return exerciseNameOf(row.ejercicio) !== null;
}

export interface MusicDetailProps {
  row: MusicItem | null;
  /** After the theory dialog stored a change (a text or a generative word). */
  onTheoryUpdated?: () => void;
}

function MarkToggle({ kind, on, onClick }: { kind: MarkKind; on: boolean; onClick: () => void }) {
  const { t } = useTranslation();
  const title =
    kind === 'star'
      ? on
        ? t('music.quitar_estrella', 'Quitar')
        : t('music.agregar_estrella', 'Agregar')
      : on
        ? t('music.quitar_corazon', 'Quitar')
        : t('music.agregar_corazon', 'Agregar');
  const outline = kind === 'star' ? 'ti-star' : 'ti-heart';
  const filled = kind === 'star' ? 'ti-star-filled' : 'ti-heart-filled';
  return (
    <button
      type="button"
      data-testid={kind === 'star' ? 'mark-star' : 'mark-heart'}
      aria-pressed={on}
      title={title}
      onClick={onClick}
      className={`flex h-[28px] w-[28px] items-center justify-center rounded-full border-[0.5px] border-solid p-0 ${
        on ? 'border-primary bg-primary text-white' : 'border-border-md bg-transparent text-text-muted'
      }`}
    >
      <i className={`ti ${on ? filled : outline} text-[14px] leading-none`} aria-hidden="true" />
    </button>
  );
}

export function MusicDetail({ row, onTheoryUpdated }: MusicDetailProps) {
  const { t } = useTranslation();
  const notifyChange = useColortemaChangeStore((s) => s.notifyChange);
  const linkId = row?.id_tema_ejercicio ?? null;
  const exercise = row?.ejercicio ?? null;
  const personal = isPersonal(row);
  // The panel follows the row's link and exercise, not every new object of the same row (a row
  // whose marks changed in place keeps its panel as it is).
  const shownKey = `${personal ? 'p' : 'c'}|${linkId}|${exercise}`;

  const [panelKey, setPanelKey] = useState(shownKey);
  const [marks, setMarks] = useState(() => marksValue(row?.colortema));
  const [theory, setTheory] = useState<ExerciseTheory | null>(null);
  const [active, setActive] = useState(0);
  const [editing, setEditing] = useState(false);
  const [draft, setDraft] = useState('');
  // The theory open in the theory dialog, with the link it belongs to.
  const [editingTheory, setEditingTheory] = useState<{ id: number; link: number; exercise: string } | null>(null);
  const writer = useRef(createMarkWriter());
  // Bumped whenever the shown link or exercise changes, so that answers about an earlier row are
  // dropped.
  const generation = useRef(0);
  const shownLink = useRef<number | null>(linkId);

  if (panelKey !== shownKey) {
    // Another row: close the editor, take its marks, and forget the theory until it is read.
    setPanelKey(shownKey);
    setEditing(false);
    setMarks(marksValue(row?.colortema));
    setTheory(null);
    setActive(0);
    setEditingTheory(null);
  }

  useEffect(() => {
    generation.current += 1;
    const mine = generation.current;
    shownLink.current = linkId;
    if (!rowHasTheory(row)) return;
    // The same theory as the info dialog and the theory editor show for this row.
    getRowTheory({ idTeoria: row?.id_teoria, linkId, name: exercise })
      .catch(() => null)
      .then((found) => {
        if (generation.current !== mine) return;
        setTheory(found);
        setActive(firstFilledButton(found));
      });
    // The key stands for the row's link and exercise, which is all the lookup depends on.
    // eslint-disable-next-line react-hooks/exhaustive-deps -- deliberate, as said above
  }, [shownKey]);

  if (!row) {
    return (
      <div data-testid="music-detail" className="flex h-full flex-col items-center justify-center gap-[8px] text-text-muted">
        <i className="ti ti-music text-[26px] leading-none" aria-hidden="true" />
        <span className="text-[12px]">{t('music.seleccionar_tema', 'Seleccioná un tema')}</span>
      </div>
    );
  }

  const toggle = (kind: MarkKind) => {
    const link = row.id_tema_ejercicio;
    void writer.current.toggle(link, marks, kind).then((next) => {
      if (next === null) return;
      if (shownLink.current === link) setMarks(next);
      notifyChange(link, String(next));
    });
  };

  // The theory to edit: the one shown, or the link's own, created empty when it has none.
  const theoryToEdit = async (): Promise<ExerciseTheory | null> => {
    if (theory) return theory;
    const mine = generation.current;
    try {
      const id = await ensureTheoryForBridge(row.id_tema_ejercicio, row.ejercicio);
      const created = await getTheoryById(id);
      if (!created) throw new Error(`sin teoría ${id}`);
      if (generation.current !== mine) return null;
      setTheory(created);
      return created;
    } catch (error) {
      console.error('[MusicDetail] Error creando teoría:', error);
      return null;
    }
  };

  const button = theoryButtons[active];

  const startEdit = async () => {
    const target = await theoryToEdit();
    if (!target) return;
    setDraft(fieldText(target, button.field));
    setEditing(true);
  };

  const save = async () => {
    if (!theory) return;
    const mine = generation.current;
    const field = button.field;
    try {
      await updateTheoryField(theory.id, field, draft);
    } catch (error) {
      console.error('[MusicDetail] Error guardando contenido:', error);
      return;
    }
    if (generation.current !== mine) return;
    setTheory({ ...theory, [field]: draft });
    setEditing(false);
  };

  // The theory dialog opens on the shown theory, made to exist first.
  const editTheory = async () => {
    const target = await theoryToEdit();
    if (target) setEditingTheory({ id: target.id, link: row.id_tema_ejercicio, exercise: row.ejercicio ?? '' });
  };

  // After the dialog stored a change, the panel shows the theory as it now is.
  const refreshTheory = (theoryId: number, link: number) => {
    getTheoryById(theoryId)
      .then((found) => {
        if (shownLink.current === link && found) setTheory(found);
      })
      .catch((error: unknown) => console.error('[MusicDetail] Error refrescando teoría:', error));
  };

  const text = fieldText(theory, button.field);
  const info = (row.info_archivo ?? '').trim() !== '' ? (row.info_archivo ?? '') : null;

  return (
    <div data-testid="music-detail" className="flex h-full min-h-0 flex-col gap-[10px] overflow-y-auto p-[12px]">
      <div className="flex flex-col gap-[6px]">
        <div className="flex items-center justify-between gap-[6px]">
          <span className="text-[10px] font-semibold tracking-[0.05em] text-text-muted uppercase">
            {t('music.ejercicio', 'Ejercicio')}
          </span>
          {!personal && (
            <button
              type="button"
              data-testid="edit-theory"
              title={t('music.editar_teoria', 'Editar teoría')}
              onClick={() => void editTheory()}
              className="flex items-center gap-[4px] rounded-[6px] border-[0.5px] border-solid border-border-md bg-transparent px-[6px] py-[2px] text-[11px] text-text-muted"
            >
              <i className="ti ti-edit text-[12px] leading-none" aria-hidden="true" />
              <span>{t('music.editar', 'Editar')}</span>
            </button>
          )}
        </div>
        <div data-testid="detail-exercise" className="text-[14px] font-semibold break-words text-text">
          {row.ejercicio}
        </div>
        {!personal && (
          <div className="flex items-center gap-[8px]">
            <MarkToggle kind="star" on={hasStar(marks)} onClick={() => toggle('star')} />
            <MarkToggle kind="heart" on={hasHeart(marks)} onClick={() => toggle('heart')} />
          </div>
        )}
      </div>

      {/* Two buttons to a row; a label whose longest word does not fit half the panel takes a
          row of its own, and labels wrap between words, so that every label reads whole. */}
      <div data-testid="theory-buttons" className="flex flex-wrap gap-[4px]">
        {theoryButtons.map((b, index) => {
          const enabled = hasText(theory, b.field);
          const isActive = index === active;
          return (
            <button
              key={b.field}
              type="button"
              data-testid="theory-button"
              data-field={b.field}
              aria-pressed={enabled && isActive}
              disabled={!enabled}
              onClick={() => setActive(index)}
              className={`min-w-min flex-[1_1_40%] rounded-[6px] px-[6px] py-[4px] text-left text-[11px] leading-[1.3] break-words ${
                enabled
                  ? 'border-[0.5px] border-solid border-primary bg-primary text-white'
                  : 'border-[0.5px] border-dashed border-border-md bg-transparent text-text-muted'
              }`}
              style={enabled ? { opacity: isActive ? 1 : 0.78, fontWeight: isActive ? 700 : 400 } : undefined}
            >
              {b.number}. {t(`music.teoria_boton_${b.field}`, b.label)}
            </button>
          );
        })}
      </div>

      {info !== null && (
        <div
          data-testid="detail-info"
          className="rounded-[6px] border-0 border-l-[3px] border-solid px-[8px] py-[6px] text-[11px]"
          style={{ borderColor: INFO_ACCENT, background: 'rgba(0,191,255,0.08)' }}
        >
          <div className="mb-[2px] font-semibold" style={{ color: INFO_ACCENT }}>
            {t('editSong.info', 'Info adicional')}
          </div>
          <div className="whitespace-pre-wrap text-text">{info}</div>
        </div>
      )}

      <div className="flex min-h-0 flex-col gap-[6px]">
        <div className="flex items-center justify-between">
          <span data-testid="detail-content-label" className="text-[12px] font-semibold text-text">
            {t(`music.teoria_boton_${button.field}`, button.label)}
          </span>
          {!personal && !editing && (
            <button
              type="button"
              data-testid="edit-content"
              title={t('music.editar', 'Editar')}
              onClick={() => void startEdit()}
              className="flex items-center border-0 bg-transparent p-0 text-text-muted"
            >
              <i className="ti ti-pencil text-[13px] leading-none" aria-hidden="true" />
            </button>
          )}
        </div>
        {editing ? (
          <div className="flex flex-col gap-[6px]">
            <textarea
              data-testid="detail-editor"
              autoFocus
              value={draft}
              onChange={(event) => setDraft(event.target.value)}
              className="min-h-[120px] w-full resize-y rounded-[6px] border-[0.5px] border-solid border-border-md bg-transparent p-[6px] text-[12px] text-text"
            />
            <div className="flex justify-end gap-[6px]">
              <button
                type="button"
                onClick={() => setEditing(false)}
                className="rounded-[6px] border-[0.5px] border-solid border-border-md bg-transparent px-[10px] py-[4px] text-[12px] text-text"
              >
                {t('common.cancel', 'Cancelar')}
              </button>
              <button
                type="button"
                data-testid="detail-save"
                onClick={() => void save()}
                className="rounded-[6px] border-0 bg-primary px-[10px] py-[4px] text-[12px] text-white"
              >
                {t('common.save', 'Guardar')}
              </button>
            </div>
          </div>
        ) : (
          <div data-testid="detail-content" className="text-[12px] break-words whitespace-pre-wrap text-text select-text">
            {text.trim() !== '' ? text : '—'}
          </div>
        )}
      </div>
      {editingTheory && (
        <TheoryEditModal
          idTeoria={editingTheory.id}
          ejercicioNombre={editingTheory.exercise}
          onClose={() => setEditingTheory(null)}
          onUpdated={() => {
            refreshTheory(editingTheory.id, editingTheory.link);
            onTheoryUpdated?.();
          }}
        />
      )}
    </div>
  );
}
