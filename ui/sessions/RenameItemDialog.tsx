// "Cambiar nombre ejercicio": the name an item shows in place of its exercise (a personal item:
// in place of its collection's name). A failed save leaves the dialog open with the text typed.
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from '../i18n';
import { ModalCard, primaryButtonClass, secondaryButtonClass } from '../shell/ModalCard';
import { translate } from '../i18n/translate';
import { showToast } from '../shell/toast';
import { updateItemAlias, updatePersonalItemAlias, type SessionItem } from './data';
import { updateKeptItem } from './keptState';

/** The name the alias stands in for: a personal item's collection, else the item's exercise. */
export function itemBaseName(item: SessionItem): string {
  return (item.source === 'personal' ? item.personal_collection_name : item.name) ?? '';
}

/** The item's current alias, empty when none. */
export const itemAlias = (item: SessionItem): string =>
  (item.source === 'personal' ? item.alias_ejercicio : item.aliasejercicio) ?? '';

/** Stores the alias and shows it in the kept list (and so in the focused item). */
export async function saveItemAlias(item: SessionItem, text: string): Promise<void> {
  if (item.source === 'personal') {
    await updatePersonalItemAlias(-item.id, text);
    const shown = text.trim() || (item.personal_collection_name ?? '');
    updateKeptItem(item.id, { alias_ejercicio: text, name: shown, nombre: shown });
    showToast(translate('sessions.nombre_actualizado', 'Nombre actualizado'));
  } else {
    await updateItemAlias(item.id, text);
    updateKeptItem(item.id, { aliasejercicio: text });
    showToast(translate('sessions.nombre_ejercicio_actualizado', 'Nombre de ejercicio actualizado'));
  }
}

export interface RenameItemDialogProps {
  item: SessionItem;
  onClose: () => void;
}

export function RenameItemDialog({ item, onClose }: RenameItemDialogProps) {
  const { t } = useTranslation();
  const base = itemBaseName(item);
  const [text, setText] = useState(itemAlias(item));
  const saving = useRef(false);
  const field = useRef<HTMLInputElement>(null);
  useEffect(() => field.current?.focus(), []);

  const save = async () => {
    if (saving.current) return;
    saving.current = true;
    try {
      await saveItemAlias(item, text);
      onClose();
    } catch (reason) {
      console.error('[SessionsScreen] Error guardando el nombre:', reason);
      showToast(t('sessions.error_guardando_nombre', 'Error guardando el nombre'), 'error');
    } finally {
      saving.current = false;
    }
  };

  return (
    <ModalCard zIndex={1000} width={360} onClose={onClose} label={t('sessions.cambiar_nombre_ejercicio', 'Cambiar nombre ejercicio')} testId="rename-item">
      <div className="text-[14px] font-semibold">{t('sessions.cambiar_nombre_ejercicio', 'Cambiar nombre ejercicio')}</div>
      <div className="flex items-center gap-[6px] text-[12px] text-text-muted">
        <span className="min-w-0 flex-1 truncate" data-testid="rename-item-base">
          {t('sessions.nombre_original', 'Nombre original')}: {base.trim() === '' ? '—' : base}
        </span>
        <button
          type="button"
          title={t('sessions.copiar_nombre_original', 'Copiar nombre original al alias')}
          data-testid="rename-item-copy"
          onClick={() => setText(item.source === 'personal' ? '' : base)}
          className="flex h-[26px] w-[26px] items-center justify-center rounded-[6px] border-[0.5px] border-border-md bg-transparent text-text"
        >
          <i className="ti ti-arrow-down" aria-hidden="true" />
        </button>
      </div>
      <label className="flex flex-col gap-[4px]">
        <span className="text-[10px] font-semibold uppercase tracking-[0.06em] text-text-muted">{t('sessions.modal_nombre', 'Nombre')}</span>
        <input
          ref={field}
          type="text"
          data-testid="rename-item-text"
          value={text}
          placeholder={base}
          onChange={(event) => setText(event.currentTarget.value)}
          onKeyDown={(event) => {
            if (event.key === 'Enter') void save();
          }}
          className="w-full rounded-[7px] border-[0.5px] border-border-md bg-bg px-[10px] py-[7px] text-[13px] text-text"
        />
      </label>
      <div className="flex justify-end gap-[8px]">
        <button type="button" onClick={onClose} className={secondaryButtonClass}>
          {t('sessions.cancelar', 'Cancelar')}
        </button>
        <button type="button" data-testid="rename-item-save" onClick={() => void save()} className={primaryButtonClass}>
          {t('sessions.guardar', 'Guardar')}
        </button>
      </div>
    </ModalCard>
  );
}
