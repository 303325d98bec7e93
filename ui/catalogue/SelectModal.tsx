// The searchable pick list of the song form, with creation and renaming of its entries in place.
// Every opening starts with an empty search and no open rename or add row.
import { useEffect, useRef, useState, type KeyboardEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { DialogToast, useDialogToast } from '../sessions/dialogToast';
import type { CatalogueOption } from './editSongTables';
import { ModalCard } from '../shell/ModalCard';
import { filterOptions, isDuplicateFailure, isDuplicateName } from './selectRules';

export const SELECT_Z_INDEX = 2100;

export interface SelectModalProps {
  isOpen: boolean;
  onClose: () => void;
  title: string;
  items: readonly CatalogueOption[];
  selectedId?: number | null;
  onSelect: (id: number) => void;
  /** Creates an entry of that (trimmed) name and answers its id. */
  onCreate?: (name: string) => Promise<number>;
  onRename?: (id: number, name: string) => Promise<void>;
  /** Replaces the add row by a dialog of the caller's. */
  onCreateCustom?: () => void;
  zIndex?: number;
}

export function SelectModal(props: SelectModalProps) {
  if (!props.isOpen) return null;
  return <SelectBody {...props} />;
}

const rowButton = 'flex h-[26px] w-[26px] shrink-0 items-center justify-center rounded-[6px] border-0 bg-transparent p-0 text-text-muted';
const inputClass =
  'min-w-0 flex-1 rounded-[7px] border-[0.5px] border-solid border-border-md bg-bg px-[8px] py-[5px] text-[13px] text-text';

function SelectBody({
  onClose,
  title,
  items,
  selectedId,
  onSelect,
  onCreate,
  onRename,
  onCreateCustom,
  zIndex = SELECT_Z_INDEX,
}: SelectModalProps) {
  const { t } = useTranslation();
  const toast = useDialogToast();
  const [entries, setEntries] = useState<CatalogueOption[]>(() => [...items]);
  const [search, setSearch] = useState('');
  const [renaming, setRenaming] = useState<{ id: number; text: string } | null>(null);
  const [adding, setAdding] = useState<string | null>(null);
  const busy = useRef(false);
  const [isBusy, setBusy] = useState(false);

  useEffect(() => setEntries([...items]), [items]);

  const duplicateText = t('select.ya_existe', 'Ya existe ese nombre');
  const failureText = (error: unknown) =>
    isDuplicateFailure(error) ? duplicateText : t('select.error_guardar', 'No se pudo guardar el nombre');

  const choose = (id: number) => {
    onSelect(id);
    onClose();
  };

  const run = async (work: () => Promise<void>, tag: string) => {
    busy.current = true;
    setBusy(true);
    try {
      await work();
    } catch (error) {
      console.error(tag, error);
      toast.show(failureText(error));
    } finally {
      busy.current = false;
      setBusy(false);
    }
  };

  const commitRename = () => {
    if (busy.current || !renaming || !onRename) return;
    const name = renaming.text.trim();
    if (name === '') return;
    if (isDuplicateName(entries, name, renaming.id)) return toast.show(duplicateText);
    const id = renaming.id;
    void run(async () => {
      await onRename(id, name);
      setEntries((list) => list.map((e) => (e.id === id ? { ...e, nombre: name } : e)));
      setRenaming(null);
    }, '[SelectModal] rename error:');
  };

  const commitAdd = () => {
    if (busy.current || adding === null || !onCreate) return;
    const name = adding.trim();
    if (name === '') return;
    if (isDuplicateName(entries, name)) return toast.show(duplicateText);
    void run(async () => {
      const id = await onCreate(name);
      choose(id);
    }, '[SelectModal] create error:');
  };

  const keys = (commit: () => void, cancel: () => void) => (event: KeyboardEvent) => {
    if (event.key === 'Enter') {
      event.preventDefault();
      commit();
    } else if (event.key === 'Escape') {
      event.preventDefault();
      event.stopPropagation();
      cancel();
    }
  };

  const shown = filterOptions(entries, search);

  return (
    <ModalCard zIndex={zIndex} width={380} onClose={onClose} label={title} testId="select-modal">
      <div className="flex items-center justify-between gap-[8px]">
        <span className="text-[14px] font-semibold">{title}</span>
        <button type="button" title={t('common.cerrar', 'Cerrar')} onClick={onClose} className={rowButton}>
          <i className="ti ti-x text-[14px]" aria-hidden="true" />
        </button>
      </div>
      <input
        data-testid="select-search"
        autoFocus
        value={search}
        placeholder={t('select.buscar', 'Buscar...')}
        onChange={(event) => setSearch(event.currentTarget.value)}
        className={inputClass}
      />
      <div className="flex max-h-[320px] min-h-[60px] flex-col overflow-y-auto" data-testid="select-list">
        {shown.length === 0 && (
          <div className="py-[12px] text-center text-[12px] text-text-hint">{t('common.noResults', 'Sin resultados')}</div>
        )}
        {shown.map((entry) =>
          renaming?.id === entry.id ? (
            <div key={entry.id} className="flex items-center gap-[4px] py-[2px]">
              <input
                data-testid="select-rename-input"
                autoFocus
                value={renaming.text}
                onChange={(event) => setRenaming({ id: entry.id, text: event.currentTarget.value })}
                onKeyDown={keys(commitRename, () => setRenaming(null))}
                className={inputClass}
              />
              <button type="button" title="OK" data-testid="select-rename-ok" disabled={isBusy} onClick={commitRename} className={rowButton}>
                <i className="ti ti-check text-[14px]" aria-hidden="true" />
              </button>
              <button type="button" title={t('common.cancelar', 'Cancelar')} onClick={() => setRenaming(null)} className={rowButton}>
                <i className="ti ti-x text-[14px]" aria-hidden="true" />
              </button>
            </div>
          ) : (
            <div key={entry.id} className="flex items-center gap-[4px]">
              <button
                type="button"
                data-testid="select-option"
                data-id={entry.id}
                onClick={() => choose(entry.id)}
                className={`flex min-w-0 flex-1 items-center justify-between gap-[6px] rounded-[6px] border-0 bg-transparent px-[8px] py-[6px] text-left text-[13px] hover:bg-border ${
                  entry.id === selectedId ? 'font-semibold text-primary' : 'text-text'
                }`}
              >
                <span className="truncate">{entry.nombre}</span>
                {entry.id === selectedId && <i className="ti ti-check text-[14px]" aria-hidden="true" />}
              </button>
              {onRename && (
                <button
                  type="button"
                  data-testid="select-rename"
                  title={t('select.renombrar', 'Renombrar')}
                  onClick={() => {
                    setAdding(null);
                    setRenaming({ id: entry.id, text: entry.nombre });
                  }}
                  className={rowButton}
                >
                  <i className="ti ti-pencil text-[13px]" aria-hidden="true" />
                </button>
              )}
            </div>
          ),
        )}
      </div>
      {adding !== null && (
        <div className="flex items-center gap-[4px]">
          <input
            data-testid="select-add-input"
            autoFocus
            value={adding}
            placeholder={t('select.agregar_nuevo', 'Agregar nuevo')}
            onChange={(event) => setAdding(event.currentTarget.value)}
            onKeyDown={keys(commitAdd, () => setAdding(null))}
            className={inputClass}
          />
          <button type="button" title="OK" data-testid="select-add-ok" disabled={isBusy} onClick={commitAdd} className={rowButton}>
            <i className="ti ti-check text-[14px]" aria-hidden="true" />
          </button>
          <button type="button" title={t('common.cancelar', 'Cancelar')} onClick={() => setAdding(null)} className={rowButton}>
            <i className="ti ti-x text-[14px]" aria-hidden="true" />
          </button>
        </div>
      )}
      {(onCreateCustom || (onCreate && adding === null)) && (
        <button
          type="button"
          data-testid="select-add"
          onClick={() => {
            if (onCreateCustom) return onCreateCustom();
            setRenaming(null);
            setAdding(search.trim());
          }}
          className="flex items-center justify-center gap-[6px] rounded-[7px] border-[0.5px] border-dashed border-border-md bg-transparent px-[10px] py-[6px] text-[12px] text-primary"
        >
          <i className="ti ti-plus text-[13px]" aria-hidden="true" />
          {t('select.agregar_nuevo', 'Agregar nuevo')}
        </button>
      )}
      <DialogToast message={toast.message} bottom={12} inCard />
    </ModalCard>
  );
}
