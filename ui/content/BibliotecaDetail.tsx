// The opened library item: title, author and date, its text with the line breaks kept, and one
// button per attachment of a file item. Server text is shown as text, never as markup.
import { useTranslation } from '../i18n';
import type { ArchivoNota, BibliotecaItem } from './bibliotecaQueries';
import { itemDate } from './bibliotecaView';

export interface BibliotecaDetailProps {
  item: BibliotecaItem | null;
  attachments: readonly ArchivoNota[];
  onOpenAttachment: (name: string) => void;
}

export function BibliotecaDetail({ item, attachments, onOpenAttachment }: BibliotecaDetailProps) {
  const { t } = useTranslation();
  if (!item) {
    return (
      <div data-testid="biblioteca-detail" className="flex flex-1 items-center justify-center text-[12px] text-text-hint">
        {t('biblioteca.seleccionar_elemento', 'Seleccioná un elemento')}
      </div>
    );
  }
  const date = itemDate(item);
  return (
    <div data-testid="biblioteca-detail" className="flex min-h-0 flex-1 flex-col gap-[8px] overflow-y-auto p-[16px]">
      <div data-testid="detail-titulo" className="text-[16px] font-semibold text-text">
        {item.titulo || t('biblioteca.sin_titulo', '(sin título)')}
      </div>
      <div className="text-[12px] text-text-muted">
        {item.autor || '—'}
        {date && ` · ${date}`}
      </div>
      <div data-testid="detail-nota" className="whitespace-pre-wrap text-[13px] text-text select-text">
        {item.nota ?? ''}
      </div>
      {Number(item.glosario) === 2 && attachments.length > 0 && (
        <div className="flex flex-wrap gap-[6px]">
          {attachments.map((file) => (
            <button
              key={file.id}
              type="button"
              title={t('biblioteca.abrir_adjunto', 'Abrir adjunto')}
              data-testid="detail-attachment"
              onClick={() => onOpenAttachment(file.archivo ?? '')}
              className="flex items-center gap-[6px] rounded-[7px] border-[0.5px] border-border-md bg-transparent px-[10px] py-[5px] text-[12px] text-text"
            >
              <i className="ti ti-paperclip" aria-hidden="true" />
              {file.titulo || file.archivo}
            </button>
          ))}
        </div>
      )}
    </div>
  );
}
