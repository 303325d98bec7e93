// Puts back the audio file of a catalogue song whose file is missing: the user picks an MP3 or
// M4A file and the collection folder it belongs to; the file is copied under the music root at
// the song's expected place and the song's stored location follows.
//
// The copy takes the expected file name, so the picked file must be of the kind that name says;
// and a file that already stands at the target is replaced only after the user agrees.
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from '../i18n';
import { getCollectionChoices } from '../music/collectionChoices';
import { updateTemaUbicacion } from '../music/musicQueries';
import { confirmMusicRootFor, getMusicBasePath, musicPathInsideRoot, resolveMusicPath } from '../music/musicPaths';
import type { CollectionChoice } from '../music/types';
import { ask, open } from '../platform/dialog';
import { invoke } from '../platform/invoke';
import { useEscapeToClose } from '../shell/escapeKey';
import type { SessionItem } from './data';
import { DialogToast, useDialogToast } from './dialogToast';
import {
  AUDIO_EXTENSIONS,
  checkPickedFile,
  expectedLocation,
  fileExtension,
  folderOf,
  preselectedCollection,
} from './missingFile';

const TAG = '[MissingFileModal]';

export { parseCollectionPrefix } from './missingFile';

export interface MissingFileModalProps {
  isOpen: boolean;
  onClose: () => void;
  /** A catalogue item: its song id, stored location and names. */
  item: Pick<SessionItem, 'id_tema' | 'ubicacion' | 'song' | 'name'> | null;
  onChangeMusic?: () => void;
  onSuccess?: () => void;
}

async function targetExists(path: string): Promise<boolean> {
  try {
    return (await invoke<boolean>('file_exists', { path })) === true;
  } catch {
    // Unknown counts as present: the user is asked rather than a file replaced unseen.
    return true;
  }
}

export function MissingFileModal({ isOpen, onClose, item, onChangeMusic, onSuccess }: MissingFileModalProps) {
  const { t } = useTranslation();
  const toast = useDialogToast();
  const [choices, setChoices] = useState<CollectionChoice[]>([]);
  const [root, setRoot] = useState<string | null>(null);
  const [chosen, setChosen] = useState<number | null>(null);
  const [copying, setCopying] = useState(false);
  const busy = useRef(false);
  const location = item?.ubicacion ?? null;

  useEffect(() => {
    if (!isOpen) return;
    let current = true;
    // Nothing of an earlier opening is offered while this one loads.
    setChoices([]);
    setChosen(null);
    Promise.all([getCollectionChoices(), getMusicBasePath()])
      .then(([offered, musicRoot]) => {
        if (!current) return;
        setChoices(offered);
        setRoot(musicRoot);
        setChosen(preselectedCollection(location, offered));
      })
      .catch((reason: unknown) => {
        if (current) console.error(`${TAG} Error cargando colecciones:`, reason);
      });
    return () => {
      current = false;
    };
  }, [isOpen, location]);
  // Escape leaves the dialog as "Aceptar" and a press beside it do.
  useEscapeToClose(onClose, isOpen && item != null);

  if (!isOpen || item == null) return null;

  const expected = expectedLocation(location, chosen);
  const shownPath = root ? (resolveMusicPath(root, expected) ?? expected) : expected;
  const copyFailed = () => toast.show(t('sessions.error_copiar', 'No se pudo copiar el archivo'));

  const addFile = async () => {
    if (busy.current) return;
    busy.current = true;
    try {
      if (!root) return copyFailed();
      if (chosen === null) return;
      let picked: string | null;
      try {
        picked = await open({ multiple: false, filters: [{ name: 'Audio', extensions: [...AUDIO_EXTENSIONS] }] });
      } catch (reason) {
        console.error(`${TAG} dialog error:`, reason);
        return;
      }
      if (typeof picked !== 'string') return;
      const check = checkPickedFile(picked, expected);
      if (check === 'not-audio') return copyFailed();
      if (check === 'other-kind') {
        return toast.show(
          t('sessions.error_tipo_archivo', 'El archivo tiene que ser .{{ext}}, como el esperado', {
            ext: fileExtension(expected),
          }),
        );
      }
      // The copy may replace a file: only ever one below the music root.
      const target = musicPathInsideRoot(root, expected);
      if (target === null) return copyFailed();
      // The host writes only in folders picked through its dialogs.
      if (!(await confirmMusicRootFor(root, target).catch(() => false))) return copyFailed();
      // Picking the very file at the target leaves nothing to copy.
      const sameFile = picked === target;
      if (!sameFile && (await targetExists(target))) {
        const replace = await ask(
          t('sessions.reemplazar_archivo', 'Ya hay un archivo en {{path}}. ¿Reemplazarlo?', { path: target }),
          { title: t('sessions.archivo_existente', 'El archivo ya existe'), kind: 'warning' },
        ).catch(() => false);
        if (!replace) return;
      }
      setCopying(true);
      try {
        await invoke('ensure_dir', { path: folderOf(target) });
      } catch (reason) {
        console.error(`${TAG} ensure_dir error:`, reason);
        return toast.show(t('sessions.error_dir', 'No se pudo crear el directorio'));
      }
      if (!sameFile) {
        try {
          await invoke('copy_file', { src: picked, dst: target });
        } catch (reason) {
          console.error(`${TAG} copy_file error:`, reason);
          return copyFailed();
        }
      }
      try {
        if (item.id_tema == null) throw new Error('el tema no existe');
        await updateTemaUbicacion(item.id_tema, expected);
      } catch (reason) {
        console.error(`${TAG} updateTemaUbicacion error:`, reason);
        return copyFailed();
      }
      onSuccess?.();
      onClose();
    } finally {
      busy.current = false;
      setCopying(false);
    }
  };

  const changeMusic = () => {
    if (onChangeMusic) onChangeMusic();
    else toast.show(t('sessions.proximamente', 'Próximamente'));
  };

  const footerButton =
    'flex items-center gap-[6px] rounded-[7px] border-[0.5px] border-border-md bg-transparent px-[12px] py-[6px] text-[12px] text-text';

  return (
    <div
      className="fixed inset-0 z-[1000] flex items-center justify-center"
      style={{ background: 'rgba(0,0,0,0.5)' }}
      onMouseDown={(event) => {
        if (event.target === event.currentTarget) onClose();
      }}
    >
      <div
        role="dialog"
        data-testid="missing-file-modal"
        aria-label={t('sessions.archivo_no_encontrado', 'Archivo no encontrado')}
        className="relative flex max-h-[88vh] w-[460px] max-w-[94vw] flex-col gap-[12px] overflow-y-auto rounded-[12px] bg-surface p-[18px] text-text shadow-[0_10px_40px_rgba(0,0,0,0.3)]"
      >
        <div className="flex items-center gap-[8px] text-[14px] font-semibold">
          <i className="ti ti-alert-triangle text-[20px]" style={{ color: '#E24B4A' }} aria-hidden="true" />
          {t('sessions.archivo_no_encontrado', 'Archivo no encontrado')}
        </div>
        <div className="flex flex-col gap-[8px] rounded-[8px] bg-bg p-[10px] text-[12px]">
          <div>
            <div className="text-[10px] uppercase text-text-muted">{t('sessions.tema', 'Tema')}</div>
            <div className="select-text">{item.song || item.name || '—'}</div>
          </div>
          <div>
            <div className="text-[10px] uppercase text-text-muted">
              {t('sessions.ubicacion_esperada', 'Ubicación esperada')}
            </div>
            <div data-testid="missing-file-path" className="select-text break-all font-mono">
              {shownPath}
            </div>
          </div>
        </div>
        <div className="flex flex-col gap-[4px]">
          <div className="text-[10px] uppercase text-text-muted">
            {t('sessions.coleccion_destino', 'Colección destino')}
          </div>
          <div className="flex max-h-[140px] flex-col gap-[2px] overflow-y-auto" role="radiogroup">
            {choices.map((choice) => (
              <label key={choice.id} className="flex items-center gap-[8px] text-[12px]">
                <input
                  type="radio"
                  name="missing-file-collection"
                  data-testid="missing-file-collection"
                  value={choice.id}
                  checked={chosen === choice.id}
                  onChange={() => setChosen(choice.id)}
                />
                <span className="whitespace-pre">{`P${choice.id}  ${choice.nombre}`}</span>
              </label>
            ))}
          </div>
        </div>
        <div className="flex flex-wrap justify-end gap-[8px]">
          <button type="button" data-testid="missing-file-accept" className={footerButton} onClick={onClose}>
            {t('sessions.aceptar', 'Aceptar')}
          </button>
          <button type="button" data-testid="missing-file-change" className={footerButton} onClick={changeMusic}>
            <i className="ti ti-arrows-exchange" aria-hidden="true" />
            {t('sessions.cambiar_musica', 'Cambiar Música')}
          </button>
          <button
            type="button"
            data-testid="missing-file-add"
            disabled={copying}
            onClick={() => void addFile()}
            className="flex items-center gap-[6px] rounded-[7px] border-0 bg-primary px-[12px] py-[6px] text-[12px] font-semibold text-white"
          >
            <i className="ti ti-file-music" aria-hidden="true" />
            {t('sessions.agregar_archivo', 'Agregar archivo')}
          </button>
        </div>
        <DialogToast message={toast.message} bottom={64} inCard />
      </div>
    </div>
  );
}

export default MissingFileModal;
