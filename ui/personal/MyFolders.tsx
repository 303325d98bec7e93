// The folders screen: the personal collections as cards, adding a folder of the computer,
// rescanning, renaming and deleting a collection, and a local backup of the database. One
// operation runs at a time (`busy`), and it keeps the open dialog from closing.
import { useCallback, useEffect, useRef, useState } from 'react';
import { useTranslation } from '../i18n';
import { clearMusicCache } from '../music/musicScreenState';
import { ask, open } from '../platform/dialog';
import { clearSessionsCache } from '../sessions/keptState';
import { createAutoBackup } from '../settings/backups';
import { ScreenToast, useScreenToast } from '../shell/screenToast';
import { useExclusive } from '../shell/useExclusive';
import { DeleteFolderModal } from './DeleteFolderModal';
import { FolderCard } from './FolderCard';
import { WINAMP_RUTA, WinampRescanModal } from './playlists';
import { importMusicFolder, readerCannotStart, rescanFolderCollection } from './folderScanner';
import {
  countCollectionSessions,
  deletePersonalCollection,
  getPersonalCollections,
  renamePersonalCollection,
} from './personalCollections';
import { RenameModal } from './RenameModal';
import { RescanFolderModal } from './RescanFolderModal';
import type { PersonalCollection } from './types';

const TAG = '[MyFolders]';
export const MY_FOLDERS_TOAST_MS = 3500;

/** The music and sessions screens keep lists that may hold the changed collection's songs. */
function forgetKeptLists(): void {
  clearMusicCache();
  clearSessionsCache();
}

export function MyFolders() {
  const { t } = useTranslation();
  const [collections, setCollections] = useState<PersonalCollection[]>([]);
  const [loading, setLoading] = useState(true);
  const { busy, busyRef, exclusive } = useExclusive();
  const [rescanning, setRescanning] = useState<PersonalCollection | null>(null);
  const [winampRescan, setWinampRescan] = useState<PersonalCollection | null>(null);
  const [renaming, setRenaming] = useState<PersonalCollection | null>(null);
  const [deleting, setDeleting] = useState<{ collection: PersonalCollection; sessions: number } | null>(null);
  const { toast, show } = useScreenToast(MY_FOLDERS_TOAST_MS);
  const live = useRef(true);

  const reload = useCallback(async () => {
    try {
      const list = await getPersonalCollections();
      if (live.current) setCollections(list);
    } catch (error) {
      console.error(`${TAG} Error cargando colecciones:`, error);
    } finally {
      if (live.current) setLoading(false);
    }
  }, []);

  useEffect(() => {
    live.current = true;
    void reload();
    return () => {
      live.current = false;
    };
  }, [reload]);

  /** A scan's failure as the user reads it: the program's reader that cannot start is named. */
  const scanErrorText = (error: unknown) =>
    readerCannotStart(error)
      ? t('myFolders.lector_no_inicia', 'No se pudo iniciar el lector de etiquetas del programa, así que no se leyó ninguna canción y no se cambió nada. Reinstalá el programa e intentá de nuevo.')
      : t('myFolders.error_scan', 'Error al escanear la carpeta');

  const addFolder = async () => {
    if (busyRef.current) return;
    let picked: string | null;
    try {
      picked = await open({ directory: true, multiple: false, title: t('myFolders.elegir_carpeta', 'Elegí una carpeta') });
    } catch (error) {
      console.error(`${TAG} Error abriendo selector:`, error);
      return;
    }
    if (typeof picked !== 'string' || picked === '') return;
    const path = picked;
    await exclusive(async () => {
      try {
        const result = await importMusicFolder(path);
        if (result.collectionsCreated === 0) {
          show(t('myFolders.no_mp3_encontrados', 'No se encontraron archivos MP3 o M4A en esa carpeta'), 'error');
          return;
        }
        forgetKeptLists();
        await reload();
        let added: string;
        if (result.collectionsCreated === 1) {
          const [only] = result.collections;
          added = t('myFolders.coleccion_agregada', "Colección '{{nombre}}' agregada con {{count}} canciones", { nombre: only.nombre, count: only.count });
        } else {
          added = t('myFolders.colecciones_agregadas', '{{collections}} colecciones agregadas con {{total}} temas', {
            collections: result.collectionsCreated,
            total: result.totalTemas,
          });
        }
        if (result.sinLeer === 0) {
          show(added);
          return;
        }
        // The songs the program's reader could not answer for are listed under their file names.
        const unread = t('myFolders.sin_leer_importar', '{{count}} canciones no se pudieron leer: se listan con el nombre del archivo; reescaneá la carpeta para leerlas de nuevo.', { count: result.sinLeer });
        show(`${added}. ${unread}`, 'error');
      } catch (error) {
        console.error(`${TAG} Error importando carpeta:`, error);
        show(scanErrorText(error), 'error');
      }
    });
  };

  const startRescan = (collection: PersonalCollection) => {
    if (collection.ruta_carpeta === WINAMP_RUTA) setWinampRescan(collection);
    else setRescanning(collection);
  };

  const confirmRescan = (collection: PersonalCollection) =>
    exclusive(async () => {
      try {
        // A folder that answers no audio file at all would lose every song: asked first.
        const result = await rescanFolderCollection(collection, (count) =>
          ask(t('myFolders.confirmar_reescanear_vacia', "No se encontró ningún archivo MP3 o M4A en '{{ruta}}' (¿la carpeta está desconectada o vacía?). Si continuás, se quitarán las {{count}} canciones de '{{nombre}}', también de todas las sesiones que las usan. ¿Continuar?", { ruta: collection.ruta_carpeta, nombre: collection.nombre, count }), {
            title: t('myFolders.confirmar_reescanear', "Reescanear '{{nombre}}'", { nombre: collection.nombre }),
            kind: 'warning',
            okLabel: t('myFolders.reescanear', 'Reescanear'),
            cancelLabel: t('myFolders.cancelar', 'Cancelar'),
          }),
        );
        if (result !== null) {
          forgetKeptLists();
          await reload();
          const done = t('myFolders.reescaneo_resultado', 'Reescaneo OK - {{actualizados}} actualizados, {{nuevos}} nuevos, {{huerfanos}} eliminados', { ...result });
          if (result.sinLeer === 0) show(done);
          else show(`${done}. ${t('myFolders.sin_leer_reescanear', '{{count}} canciones no se pudieron leer: las que ya estaban conservan sus datos; reescaneá más tarde para leerlas.', { count: result.sinLeer })}`, 'error');
        }
        if (live.current) setRescanning(null);
      } catch (error) {
        console.error(`${TAG} Error reescaneando:`, error);
        show(scanErrorText(error), 'error');
      }
    });

  const confirmRename = (collection: PersonalCollection, nombre: string) =>
    exclusive(async () => {
      try {
        await renamePersonalCollection(collection.id, nombre);
        forgetKeptLists();
        await reload();
        if (live.current) setRenaming(null);
      } catch (error) {
        console.error(`${TAG} Error renombrando:`, error);
      }
    });

  const startDelete = async (collection: PersonalCollection) => {
    if (busyRef.current) return;
    let sessions = 0;
    try {
      sessions = await countCollectionSessions(collection.id);
    } catch {
      sessions = 0;
    }
    if (live.current) setDeleting({ collection, sessions });
  };

  const confirmDelete = (collection: PersonalCollection) =>
    exclusive(async () => {
      try {
        await deletePersonalCollection(collection.id);
        forgetKeptLists();
        await reload();
        show(t('myFolders.carpeta_eliminada', 'Carpeta eliminada'));
        if (live.current) setDeleting(null);
      } catch (error) {
        console.error(`${TAG} Error eliminando:`, error);
      }
    });

  const backupNow = () =>
    exclusive(async () => {
      let ruta: string | null = null;
      try {
        ruta = await createAutoBackup();
      } catch (error) {
        console.error(`${TAG} Error creando backup:`, error);
      }
      if (ruta) show(t('myFolders.backup_creado', 'Backup creado en {{ruta}}', { ruta }));
      else show(t('myFolders.backup_error', 'Error al crear backup'), 'error');
    });

  const closeUnlessBusy = (forget: () => void) => () => {
    if (!busyRef.current) forget();
  };

  return (
    <div data-testid="myfolders-screen" className="flex h-full min-h-0 w-full flex-col overflow-hidden">
      <div className="flex shrink-0 items-center gap-[8px] border-0 border-b-[0.5px] border-solid border-border px-[16px] py-[10px]">
        <span className="text-[15px] font-semibold text-text">{t('myFolders.titulo', 'Mis Carpetas')}</span>
        <button
          type="button"
          data-testid="myfolders-backup"
          disabled={busy}
          onClick={() => void backupNow()}
          className="ml-auto flex h-[28px] items-center gap-[6px] rounded-[7px] border-[0.5px] border-solid border-border-md bg-transparent px-[10px] text-[12px] text-text disabled:opacity-40"
        >
          <i className="ti ti-database-export" aria-hidden="true" />
          {t('myFolders.backup_ahora', 'Hacer backup ahora')}
        </button>
      </div>
      <div className="grid min-h-0 flex-1 auto-rows-min grid-cols-2 gap-[10px] overflow-y-auto p-[16px]">
        <button
          type="button"
          data-testid="myfolders-add"
          disabled={busy}
          onClick={() => void addFolder()}
          className="col-span-2 flex items-center justify-center gap-[8px] rounded-[10px] border-[1px] border-dashed border-border-md bg-transparent px-[12px] py-[14px] text-[13px] font-medium text-primary disabled:opacity-50"
        >
          <i className={`ti ${busy ? 'ti-loader-2 animate-spin' : 'ti-folder-plus'}`} aria-hidden="true" />
          {busy ? t('myFolders.escaneando', 'Escaneando carpeta...') : t('myFolders.agregar_carpeta', 'Agregar carpeta de mi computadora')}
        </button>
        <div className="col-span-2 pt-[6px] text-[11px] font-semibold uppercase tracking-[0.06em] text-text-muted">
          {t('myFolders.carpetas_agregadas', 'Carpetas agregadas')}
        </div>
        {loading ? (
          <div className="col-span-2 text-[13px] text-text-muted">{t('common.loading', 'Cargando...')}</div>
        ) : collections.length === 0 ? (
          <div data-testid="myfolders-empty" className="col-span-2 text-[13px] text-text-muted">
            {t('myFolders.sin_carpetas', 'Todavía no agregaste ninguna carpeta')}
          </div>
        ) : (
          collections.map((collection) => (
            <FolderCard
              key={collection.id}
              collection={collection}
              busy={busy}
              onRescan={() => startRescan(collection)}
              onRename={() => setRenaming(collection)}
              onDelete={() => void startDelete(collection)}
            />
          ))
        )}
      </div>
      <RescanFolderModal
        isOpen={rescanning !== null}
        nombre={rescanning?.nombre ?? ''}
        ruta={rescanning?.ruta_carpeta ?? ''}
        busy={busy}
        onConfirm={() => rescanning && void confirmRescan(rescanning)}
        onClose={closeUnlessBusy(() => setRescanning(null))}
      />
      <WinampRescanModal
        isOpen={winampRescan !== null}
        onClose={() => setWinampRescan(null)}
        onDone={() => {
          setWinampRescan(null);
          forgetKeptLists();
          void reload();
        }}
      />
      <RenameModal
        isOpen={renaming !== null}
        nombreActual={renaming?.nombre ?? ''}
        busy={busy}
        onConfirm={(nombre) => renaming && void confirmRename(renaming, nombre)}
        onClose={closeUnlessBusy(() => setRenaming(null))}
      />
      <DeleteFolderModal
        isOpen={deleting !== null}
        nombre={deleting?.collection.nombre ?? ''}
        itemCount={Number(deleting?.collection.total_mp3s ?? 0)}
        sessionUsage={deleting?.sessions ?? 0}
        busy={busy}
        onConfirm={() => deleting && void confirmDelete(deleting.collection)}
        onClose={closeUnlessBusy(() => setDeleting(null))}
      />
      <ScreenToast toast={toast} testId="myfolders-toast" />
    </div>
  );
}
