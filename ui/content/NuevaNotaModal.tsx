// An administrator's new library note (or glossary term): a title of at most 100 characters and a
// body, posted to the server in the interface's content language.
import { useEffect, useRef, useState } from 'react';
import { currentLanguage, useTranslation } from '../i18n';
import { toContentLang } from './contentLang';
import { createBibliotecaNota } from './createBibliotecaNota';
import { ModalCard, primaryButtonClass, secondaryButtonClass } from '../shell/ModalCard';

export interface NuevaNotaModalProps {
  isOpen: boolean;
  esGlosario: boolean;
  onClose: () => void;
  onSuccess: () => void;
}

export function NuevaNotaModal({ isOpen, esGlosario, onClose, onSuccess }: NuevaNotaModalProps) {
  const { t } = useTranslation();
  const [titulo, setTitulo] = useState('');
  const [contenido, setContenido] = useState('');
  const [sending, setSending] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const titleField = useRef<HTMLInputElement>(null);
  useEffect(() => {
    if (isOpen) titleField.current?.focus();
  }, [isOpen]);
  if (!isOpen) return null;

  const canSend = titulo.trim() !== '' && contenido.trim() !== '' && !sending;
  const close = () => {
    if (sending) return;
    setTitulo('');
    setContenido('');
    setError(null);
    onClose();
  };
  const send = async () => {
    if (!canSend) return;
    setSending(true);
    setError(null);
    try {
      await createBibliotecaNota({
        titulo: titulo.trim(),
        contenido: contenido.trim(),
        glosario: esGlosario ? 1 : 0,
        lang: toContentLang(currentLanguage()),
      });
      setTitulo('');
      setContenido('');
      setSending(false);
      onSuccess();
      onClose();
    } catch (reason) {
      console.error('[NuevaNotaModal] error creando nota:', reason);
      setError(t('nuevaNota.error', 'No se pudo crear la nota'));
      setSending(false);
    }
  };

  const field = 'w-full rounded-[7px] border-[0.5px] border-border-md bg-bg px-[8px] py-[6px] text-[13px] text-text disabled:opacity-60';
  const title = esGlosario ? t('nuevaNota.titulo_glosario', 'Nuevo término de glosario') : t('nuevaNota.titulo_nota', 'Nueva nota');
  return (
    <ModalCard zIndex={1000} width={420} onClose={close} label={title} testId="nueva-nota-modal">
      <div className="text-[14px] font-semibold">{title}</div>
      <label className="flex flex-col gap-[4px] text-[11px] text-text-muted">
        {t('nuevaNota.campo_titulo', 'Título')}
        <input
          ref={titleField}
          data-testid="nueva-nota-titulo"
          value={titulo}
          maxLength={100}
          disabled={sending}
          onChange={(event) => setTitulo(event.currentTarget.value)}
          className={field}
        />
      </label>
      <label className="flex flex-col gap-[4px] text-[11px] text-text-muted">
        {t('nuevaNota.campo_cuerpo', 'Contenido')}
        <textarea
          data-testid="nueva-nota-cuerpo"
          value={contenido}
          disabled={sending}
          onChange={(event) => setContenido(event.currentTarget.value)}
          className={`${field} h-[140px] resize-none`}
        />
      </label>
      {error && (
        <div data-testid="nueva-nota-error" className="text-[12px]" style={{ color: '#E24B4A' }}>
          {error}
        </div>
      )}
      <div className="flex justify-end gap-[8px]">
        <button
          type="button"
          data-testid="nueva-nota-cancelar"
          disabled={sending}
          onClick={close}
          className={secondaryButtonClass}
        >
          {t('nuevaNota.cancelar', 'Cancelar')}
        </button>
        <button
          type="button"
          data-testid="nueva-nota-crear"
          disabled={!canSend}
          onClick={() => void send()}
          className={primaryButtonClass}
        >
          {sending ? t('nuevaNota.creando', 'Creando...') : t('nuevaNota.crear', 'Crear')}
        </button>
      </div>
    </ModalCard>
  );
}
