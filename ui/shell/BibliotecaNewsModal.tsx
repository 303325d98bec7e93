// The notice of newly downloaded library content: one phrase per kind of item that arrived
// (notes, glossary terms, files), joined into one sentence. Shown once per summary; closing it
// clears the summary, so it does not come back until new content arrives.
import type { TFunction } from 'i18next';
import { useTranslation } from 'react-i18next';
import { useNotifications, type NuevosPorCategoria } from '../content/notificationsStore';
import { useEscapeToClose } from './escapeKey';

export interface BibliotecaNewsModalProps {
  isOpen: boolean;
  nuevos: NuevosPorCategoria;
  onClose: () => void;
}

const phraseKeys: ReadonlyArray<{
  field: keyof NuevosPorCategoria;
  singularKey: string;
  singular: string;
  pluralKey: string;
  plural: string;
}> = [
  {
    field: 'notas',
    singularKey: 'sessions.biblioteca_sync_notas_singular',
    singular: 'Se descargó 1 nota',
    pluralKey: 'sessions.biblioteca_sync_notas_plural',
    plural: 'Se descargaron {{n}} notas',
  },
  {
    field: 'glosario',
    singularKey: 'sessions.biblioteca_sync_glosario_singular',
    singular: 'Se descargó 1 glosario',
    pluralKey: 'sessions.biblioteca_sync_glosario_plural',
    plural: 'Se descargaron {{n}} glosarios',
  },
  {
    field: 'archivos',
    singularKey: 'sessions.biblioteca_sync_archivos_singular',
    singular: 'Se descargó 1 archivo',
    pluralKey: 'sessions.biblioteca_sync_archivos_plural',
    plural: 'Se descargaron {{n}} archivos',
  },
];

/** The notice's sentence for a summary in the current language; empty when nothing arrived. */
export function bibliotecaNewsText(nuevos: NuevosPorCategoria, t: TFunction): string {
  const phrases: string[] = [];
  for (const kind of phraseKeys) {
    const count = nuevos[kind.field];
    if (count <= 0) continue;
    if (count === 1) phrases.push(t(kind.singularKey, kind.singular));
    else phrases.push(t(kind.pluralKey, kind.plural, { n: count }));
  }
  const [a, b, c] = phrases;
  switch (phrases.length) {
    case 1:
      return t('sessions.biblioteca_sync_texto_uno', '{{items}}', { items: a });
    case 2:
      return t('sessions.biblioteca_sync_texto_dos', '{{a}} y {{b}}', { a, b });
    case 3:
      return t('sessions.biblioteca_sync_texto_tres', '{{a}}, {{b}} y {{c}}', { a, b, c });
    default:
      return '';
  }
}

export function BibliotecaNewsModal({ isOpen, nuevos, onClose }: BibliotecaNewsModalProps) {
  const { t } = useTranslation();
  useEscapeToClose(onClose, isOpen);
  if (!isOpen) return null;
  return (
    <div
      data-testid="biblioteca-news-overlay"
      className="fixed inset-0 z-[1000] flex items-center justify-center bg-[rgba(0,0,0,0.45)]"
      onMouseDown={(event) => {
        if (event.target === event.currentTarget) onClose();
      }}
    >
      <div
        role="dialog"
        aria-modal="true"
        aria-labelledby="biblioteca-news-title"
        className="w-[420px] max-w-[90vw] overflow-hidden rounded-[12px] bg-bg shadow-[0_10px_40px_rgba(0,0,0,0.3)]"
      >
        <div className="flex items-center gap-[10px] border-0 border-b-[0.5px] border-solid border-border-md px-[20px] py-[16px]">
          <i className="ti ti-books text-[20px] leading-none text-primary" aria-hidden="true" />
          <h2 id="biblioteca-news-title" className="text-[15px] font-semibold text-text">
            {t('sessions.biblioteca_sync_titulo', 'Contenido nuevo en Biblioteca')}
          </h2>
        </div>
        <p
          data-testid="biblioteca-news-text"
          className="px-[20px] py-[18px] text-[13px] leading-[1.5] text-text"
        >
          {bibliotecaNewsText(nuevos, t)}
        </p>
        <div className="flex justify-end border-0 border-t-[0.5px] border-solid border-border-md px-[20px] py-[14px]">
          <button
            type="button"
            onClick={onClose}
            className="rounded-[7px] border-0 bg-primary px-[16px] py-[7px] text-[12px] font-semibold text-white"
          >
            {t('sessions.biblioteca_sync_boton_ok', 'Entendido')}
          </button>
        </div>
      </div>
    </div>
  );
}

const noNews: NuevosPorCategoria = Object.freeze({ notas: 0, glosario: 0, archivos: 0 });

/**
 * The notice wired to the notifications store: open while a summary is pending, closed by
 * clearing it. The application component mounts it once in the phase "app".
 */
export function PendingBibliotecaNews() {
  const summary = useNotifications((state) => state.pendingBibliotecaSummary);
  const clear = useNotifications((state) => state.clearBibliotecaSummary);
  return <BibliotecaNewsModal isOpen={summary !== null} nuevos={summary ?? noNews} onClose={clear} />;
}
