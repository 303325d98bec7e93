// Editing an exercise's theory: one labelled text at a time on the right, and the generative
// words linked to the theory on the left, linked, unlinked and created from a search. The dialog
// reads in Spanish in every language: its texts are fixed, not looked up.
import { useEffect, useRef, useState } from 'react';
import { useEscapeToClose } from '../shell/escapeKey';
import { ModalCard } from '../shell/ModalCard';
import type { ExerciseTheory, GenerativeWord } from './theoryFields';
import { theoryLabels, type LabelledTheoryField } from './theoryLabels';
import { getTheoryById, updateTheoryField } from './theoryRows';
import { matchingWords, newWordName } from './theoryWordRules';
import {
  createWordAndLink,
  getTheoryWords,
  getUnlinkedWords,
  linkWordToTheory,
  unlinkWordFromTheory,
} from './theoryWords';

export const THEORY_EDIT_Z_INDEX = 1000;
const SCROLL_DELAY_MS = 50;

export interface TheoryEditModalProps {
  idTeoria: number;
  ejercicioNombre?: string | null;
  onClose: () => void;
  /** After every stored change. */
  onUpdated?: () => void;
  zIndex?: number;
}

const chipClass = 'flex items-center gap-[4px] rounded-full bg-primary-dim px-[8px] py-[2px] text-[12px] text-primary';
const smallButton =
  'rounded-[6px] border-[0.5px] border-solid border-border-md bg-transparent px-[8px] py-[3px] text-[11px] text-text';

const fieldValue = (theory: ExerciseTheory | null, field: LabelledTheoryField): string => {
  const value: unknown = theory?.[field];
  return value === null || value === undefined ? '' : String(value);
};

export function TheoryEditModal({ idTeoria, ejercicioNombre, onClose, onUpdated, zIndex = THEORY_EDIT_Z_INDEX }: TheoryEditModalProps) {
  const [theory, setTheory] = useState<ExerciseTheory | null>(null);
  const [linked, setLinked] = useState<GenerativeWord[]>([]);
  const [unlinked, setUnlinked] = useState<GenerativeWord[]>([]);
  const [editingWords, setEditingWords] = useState(false);
  const [search, setSearch] = useState('');
  const [openField, setOpenField] = useState<LabelledTheoryField | null>(null);
  // Escape cancels an open field's editor first, as its "Cancelar" does; then closes the dialog.
  useEscapeToClose(() => setOpenField(null), openField !== null);
  const [editText, setEditText] = useState('');
  const editor = useRef<HTMLTextAreaElement | null>(null);
  const shownId = useRef(idTeoria);
  shownId.current = idTeoria;

  const readWords = async (id: number) => {
    try {
      const [words, others] = await Promise.all([getTheoryWords(id), getUnlinkedWords(id)]);
      if (shownId.current !== id) return;
      setLinked(words);
      setUnlinked(others);
    } catch {
      // The lists stay as they were.
    }
  };

  useEffect(() => {
    const id = idTeoria;
    setTheory(null);
    setOpenField(null);
    getTheoryById(id)
      .then((found) => {
        if (shownId.current === id) setTheory(found);
      })
      .catch(() => {
        if (shownId.current === id) setTheory(null);
      });
    void readWords(id);
  }, [idTeoria]);

  const afterWordChange = async () => {
    await readWords(idTeoria);
    onUpdated?.();
  };

  const wordAction = async (work: () => Promise<unknown>, tag: string) => {
    try {
      await work();
    } catch (error) {
      console.error(tag, error);
      return false;
    }
    await afterWordChange();
    return true;
  };

  const link = (word: GenerativeWord) =>
    void wordAction(() => linkWordToTheory(idTeoria, word.id_tbl), '[TheoryEditModal] Error asociando:');
  const unlink = (word: GenerativeWord) =>
    void wordAction(() => unlinkWordFromTheory(idTeoria, word.id_tbl), '[TheoryEditModal] Error desasociando:');

  const newName = newWordName(search, linked, unlinked);
  const create = async () => {
    if (newName === null) return;
    if (await wordAction(() => createWordAndLink(idTeoria, newName), '[TheoryEditModal] Error creando:')) setSearch('');
  };

  const toggleField = (field: LabelledTheoryField) => {
    if (openField === field) return setOpenField(null);
    setEditText(fieldValue(theory, field));
    setOpenField(field);
    setTimeout(() => editor.current?.scrollIntoView?.({ behavior: 'smooth', block: 'nearest' }), SCROLL_DELAY_MS);
  };

  const saveField = async () => {
    if (openField === null) return;
    const field = openField;
    const text = editText;
    try {
      await updateTheoryField(idTeoria, field, text);
    } catch (error) {
      console.error('[TheoryEditModal] Error guardando:', error);
      return;
    }
    setTheory((current) => (current ? { ...current, [field]: text } : current));
    setOpenField(null);
    onUpdated?.();
  };

  const shownWords = matchingWords(unlinked, search);

  return (
    <ModalCard
      zIndex={zIndex}
      width={760}
      onClose={onClose}
      label="Teoría del Ejercicio"
      testId="theory-edit"
      header={
        <div className="flex items-start justify-between gap-[8px]">
          <div className="min-w-0">
            <div className="text-[15px] font-semibold">Teoría del Ejercicio</div>
            {ejercicioNombre && <div className="truncate text-[12px] text-text-muted">{ejercicioNombre}</div>}
          </div>
          <button type="button" title="Cerrar" data-testid="theory-edit-close" onClick={onClose} className="border-0 bg-transparent text-text-muted">
            <i className="ti ti-x text-[16px]" aria-hidden="true" />
          </button>
        </div>
      }
    >
      <div className="flex min-h-0 gap-[14px]">
        <div className="flex w-[240px] shrink-0 flex-col gap-[8px]" data-testid="theory-words">
          <div className="flex items-center justify-between gap-[6px]">
            <span className="text-[11px] font-semibold tracking-[0.05em] text-text-muted uppercase">Palabras generadoras</span>
            {editingWords ? (
              <button
                type="button"
                data-testid="words-done"
                onClick={() => {
                  setEditingWords(false);
                  setSearch('');
                }}
                className={smallButton}
              >
                Listo
              </button>
            ) : (
              <button type="button" data-testid="words-edit" onClick={() => setEditingWords(true)} className={smallButton}>
                Editar palabras
              </button>
            )}
          </div>
          {!editingWords ? (
            linked.length === 0 ? (
              <span className="text-[12px] text-text-hint">Sin palabras generadoras</span>
            ) : (
              <div className="flex flex-wrap gap-[6px]">
                {linked.map((word) => (
                  <span key={word.id_tbl} data-testid="word-chip" className={chipClass}>
                    {word.nombre}
                  </span>
                ))}
              </div>
            )
          ) : (
            <>
              {linked.length === 0 ? (
                <span className="text-[12px] text-text-hint">Sin palabras asociadas</span>
              ) : (
                linked.map((word) => (
                  <div key={word.id_tbl} data-testid="linked-word" className="flex items-center justify-between gap-[6px] text-[12px]">
                    <span className="truncate">{word.nombre}</span>
                    <button
                      type="button"
                      title="Quitar"
                      data-testid="word-unlink"
                      onClick={() => unlink(word)}
                      className="border-0 bg-transparent p-0 text-text-muted"
                    >
                      <i className="ti ti-x text-[12px]" aria-hidden="true" />
                    </button>
                  </div>
                ))
              )}
              <div className="h-[0.5px] bg-border-md" />
              <label className="flex flex-col gap-[4px]">
                <span className="text-[10px] font-semibold text-text-muted uppercase">Buscar palabra</span>
                <input
                  data-testid="word-search"
                  value={search}
                  placeholder="Escribir para buscar..."
                  onChange={(event) => setSearch(event.currentTarget.value)}
                  onKeyDown={(event) => {
                    if (event.key === 'Enter') {
                      event.preventDefault();
                      void create();
                    }
                  }}
                  className="rounded-[7px] border-[0.5px] border-solid border-border-md bg-bg px-[8px] py-[5px] text-[12px] text-text"
                />
              </label>
              {newName !== null && (
                <button
                  type="button"
                  data-testid="word-create"
                  onClick={() => void create()}
                  className="rounded-[7px] border-[0.5px] border-dashed border-primary bg-transparent px-[8px] py-[5px] text-left text-[12px] text-primary"
                >
                  Agregar nueva: "{newName}"
                </button>
              )}
              <div className="flex max-h-[220px] flex-col overflow-y-auto">
                {search.trim() === '' && unlinked.length === 0 ? (
                  <span className="text-[12px] text-text-hint">Todas las palabras ya están asociadas</span>
                ) : shownWords.length === 0 && newName === null ? (
                  <span className="text-[12px] text-text-hint">Ya está asociada</span>
                ) : (
                  shownWords.map((word) => (
                    <button
                      key={word.id_tbl}
                      type="button"
                      data-testid="word-option"
                      onClick={() => link(word)}
                      className="rounded-[6px] border-0 bg-transparent px-[6px] py-[4px] text-left text-[12px] text-text hover:bg-border"
                    >
                      {word.nombre}
                    </button>
                  ))
                )}
              </div>
            </>
          )}
        </div>
        <div className="flex min-w-0 flex-1 flex-col gap-[4px] overflow-y-auto" data-testid="theory-fields">
          {theoryLabels.map(({ field, editLabel }) => {
            const filled = fieldValue(theory, field).trim() !== '';
            const isOpen = openField === field;
            return (
              <div key={field} className="rounded-[8px] border-[0.5px] border-solid border-border-md">
                <button
                  type="button"
                  data-testid="theory-field"
                  data-field={field}
                  aria-expanded={isOpen}
                  onClick={() => toggleField(field)}
                  className="flex w-full items-center gap-[8px] border-0 bg-transparent px-[10px] py-[7px] text-left text-[13px] text-text"
                >
                  <span data-testid="theory-field-dot" className={filled ? 'text-primary' : 'text-text-hint'}>
                    {filled ? '●' : '○'}
                  </span>
                  <span className="flex-1">{editLabel}</span>
                  <i className={`ti ${isOpen ? 'ti-chevron-up' : 'ti-chevron-down'} text-[12px]`} aria-hidden="true" />
                </button>
                {isOpen && (
                  <div className="flex flex-col gap-[6px] px-[10px] pb-[10px]">
                    <textarea
                      ref={editor}
                      data-testid="theory-field-editor"
                      aria-label={editLabel}
                      title={editLabel}
                      autoFocus
                      value={editText}
                      onChange={(event) => setEditText(event.currentTarget.value)}
                      className="min-h-[120px] w-full resize-y rounded-[7px] border-[0.5px] border-solid border-border-md bg-bg p-[8px] text-[13px] text-text"
                    />
                    <div className="flex justify-end gap-[6px]">
                      <button type="button" data-testid="theory-field-cancel" onClick={() => setOpenField(null)} className={smallButton}>
                        Cancelar
                      </button>
                      <button
                        type="button"
                        data-testid="theory-field-save"
                        onClick={() => void saveField()}
                        className="rounded-[6px] border-0 bg-primary px-[10px] py-[3px] text-[11px] font-semibold text-white"
                      >
                        Guardar
                      </button>
                    </div>
                  </div>
                )}
              </div>
            );
          })}
        </div>
      </div>
    </ModalCard>
  );
}
