// One collection of the folders screen: its name, where it comes from, its number of songs and
// length, and the rescan, rename and delete actions.
import { useTranslation } from '../i18n';
import { formatCollectionLength } from './collectionLength';
import { DANGER_COLOR } from './folderDialogs';
import { ITUNES_RUTA } from './playlists/pseudoCollections';
import type { PersonalCollection } from './types';


export interface FolderCardProps {
  collection: PersonalCollection;
  busy: boolean;
  onRescan: () => void;
  onRename: () => void;
  onDelete: () => void;
}

const actionClass =
  'flex items-center gap-[4px] rounded-[7px] border-[0.5px] border-solid border-border-md bg-transparent px-[8px] py-[4px] text-[12px] disabled:opacity-40';

export function FolderCard({ collection, busy, onRescan, onRename, onDelete }: FolderCardProps) {
  const { t } = useTranslation();
  const isItunes = collection.ruta_carpeta === ITUNES_RUTA;
  return (
    <div
      data-testid="folder-card"
      data-id={collection.id}
      className="flex min-w-0 flex-col gap-[6px] rounded-[10px] border-[0.5px] border-solid border-border bg-surface p-[12px]"
    >
      <div className="flex min-w-0 items-center gap-[8px]">
        <i className="ti ti-folder-user text-[18px] text-primary" aria-hidden="true" />
        <span data-testid="folder-card-nombre" className="min-w-0 truncate text-[14px] font-semibold text-text">
          {collection.nombre}
        </span>
      </div>
      <div data-testid="folder-card-ruta" className="text-[11px] text-text-muted [overflow-wrap:anywhere]">
        {isItunes ? t('myFolders.origen_itunes', 'Importado de iTunes') : collection.ruta_carpeta}
      </div>
      <div data-testid="folder-card-totales" className="text-[12px] text-text-muted">
        {t('myFolders.temas_count', '{{count}} temas', { count: Number(collection.total_mp3s ?? 0) })}
        {' · '}
        {formatCollectionLength(collection.duracion_total)}
      </div>
      <div className="flex flex-wrap gap-[6px]">
        {!isItunes && (
          <button type="button" data-testid="folder-card-rescan" disabled={busy} onClick={onRescan} className={`${actionClass} text-text`}>
            <i className="ti ti-refresh" aria-hidden="true" />
            {t('myFolders.reescanear', 'Reescanear')}
          </button>
        )}
        <button type="button" data-testid="folder-card-rename" disabled={busy} onClick={onRename} className={`${actionClass} text-text`}>
          <i className="ti ti-pencil" aria-hidden="true" />
          {t('myFolders.renombrar', 'Renombrar')}
        </button>
        <button
          type="button"
          data-testid="folder-card-delete"
          disabled={busy}
          onClick={onDelete}
          className={actionClass}
          style={{ color: DANGER_COLOR }}
        >
          <i className="ti ti-trash" aria-hidden="true" />
          {t('myFolders.eliminar', 'Eliminar')}
        </button>
      </div>
    </div>
  );
}
