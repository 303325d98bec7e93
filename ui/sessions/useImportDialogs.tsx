// The sessions screen's playlist imports: the iTunes import, and the Winamp import or, when a
// Winamp library was imported before, its rescan.
import { useState } from 'react';
import { ItunesImportModal, WINAMP_RUTA, WinampImportModal, WinampRescanModal, getCollectionByRuta } from '../personal';

const TAG = '[SessionsScreen]';

/** `onImported`: after an import, to show the imported sessions behind the dialog. */
export function useImportDialogs(onImported: () => void) {
  const [open, setOpen] = useState<'itunes' | 'winamp' | 'winampRescan' | null>(null);

  const importItunes = () => setOpen('itunes');

  // A Winamp library imported before is imported again from scratch; otherwise a first import.
  const importWinamp = async () => {
    let earlier = null;
    try {
      earlier = await getCollectionByRuta(WINAMP_RUTA);
    } catch (reason) {
      console.error(`${TAG} Error buscando la colección de Winamp:`, reason);
    }
    setOpen(earlier ? 'winampRescan' : 'winamp');
  };

  const close = () => setOpen(null);
  const dialogs = (
    <>
      <ItunesImportModal isOpen={open === 'itunes'} onClose={close} onImported={onImported} />
      <WinampImportModal isOpen={open === 'winamp'} onClose={close} onImported={onImported} />
      <WinampRescanModal
        isOpen={open === 'winampRescan'}
        onClose={close}
        onDone={() => {
          onImported();
          close();
        }}
      />
    </>
  );

  return { importItunes, importWinamp, dialogs };
}
