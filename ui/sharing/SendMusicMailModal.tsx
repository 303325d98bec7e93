// The dialog that mails one song to a colleague found by facilitator number. A send keeps running
// when the dialog is closed; its result then goes to `onSendResult`.
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from '../i18n';
import { ModalCard, primaryButtonClass, secondaryButtonClass } from '../shell/ModalCard';
import { buscarDestinatario, isValidEmail, sendMusicMail, type MailRecipient } from './musicMail';

export interface SendResult {
  ok: boolean;
  message: string;
}

export interface SendMusicMailModalProps {
  isOpen: boolean;
  onClose: () => void;
  temaId?: number | null;
  nombreTema: string;
  source?: string | null;
  ruta_personal?: string | null;
  ubicacion?: string | null;
  onSendResult?: (result: SendResult) => void;
}

type Status = 'idle' | 'searching' | 'not_found' | 'encontrado' | 'sending' | 'sent' | 'error';

const ERROR_RED = '#e24b4a';
const inputClass =
  'flex-1 rounded-[7px] border-[0.5px] border-solid border-border-md bg-transparent px-[8px] py-[5px] text-[13px] text-text';

// A failure's own message (the errors of the song mail carry one); a bare text, as the host
// command answers, gives none.
const ownMessage = (error: unknown): string => (error instanceof Error ? error.message : '');

export function SendMusicMailModal(props: SendMusicMailModalProps) {
  // One dialog instance per opening: its state, and the mark of its own close, start fresh each
  // time, so a send still running from an earlier opening reports to the notice.
  const [opening, setOpening] = useState(0);
  useEffect(() => {
    if (props.isOpen) setOpening((n) => n + 1);
  }, [props.isOpen]);
  if (!props.isOpen) return null;
  return <SendMusicMailCard key={opening} {...props} />;
}

function SendMusicMailCard({
  onClose,
  temaId,
  nombreTema,
  source,
  ruta_personal,
  ubicacion,
  onSendResult,
}: SendMusicMailModalProps) {
  // Set when this opening's card is closed or goes away: its sends then report to onSendResult.
  const closedEarly = useRef(false);
  useEffect(() => {
    closedEarly.current = false;
    return () => {
      closedEarly.current = true;
    };
  }, []);
  const { t } = useTranslation();
  const [numberText, setNumberText] = useState('');
  const [recipient, setRecipient] = useState<MailRecipient | null>(null);
  const [address, setAddress] = useState('');
  const [status, setStatus] = useState<Status>('idle');
  const [error, setError] = useState('');
  const numberField = useRef<HTMLInputElement>(null);
  const sendButton = useRef<HTMLButtonElement>(null);
  const busy = status === 'searching' || status === 'sending';
  const numberValid = /^\d+$/.test(numberText.trim());
  const addressValid = isValidEmail(address);

  useEffect(() => numberField.current?.focus(), []);
  useEffect(() => {
    if (status === 'encontrado') sendButton.current?.focus();
  }, [status]);

  const close = () => {
    closedEarly.current = true;
    onClose();
  };

  const search = async () => {
    if (!numberValid || busy) return;
    setStatus('searching');
    setError('');
    setRecipient(null);
    setAddress('');
    try {
      const found = await buscarDestinatario(numberText.trim());
      if (!found) {
        setStatus('not_found');
        return;
      }
      setRecipient(found);
      setAddress(found.mail);
      setStatus('encontrado');
    } catch (failure) {
      setError(ownMessage(failure) || t('music.enviar_mail_error'));
      setStatus('error');
    }
  };

  const send = async () => {
    if (!addressValid || status === 'sending') return;
    setStatus('sending');
    setError('');
    try {
      await sendMusicMail({ temaId, nombreTema, source, ruta_personal, ubicacion, toEmail: address.trim() });
      if (closedEarly.current) onSendResult?.({ ok: true, message: t('music.enviar_mail_toast_ok') });
      else setStatus('sent');
    } catch (failure) {
      const message = ownMessage(failure) || t('music.enviar_mail_error');
      if (closedEarly.current) {
        onSendResult?.({ ok: false, message });
      } else {
        setError(message);
        setStatus('error');
      }
    }
  };

  const withRecipient = recipient !== null && (status === 'encontrado' || status === 'sending' || status === 'error');

  return (
    <ModalCard
      zIndex={1000}
      width={360}
      onClose={close}
      label={t('music.enviar_mail_titulo')}
      testId="send-music-mail-modal"
      style={{ maxWidth: '90vw', maxHeight: '85vh' }}
    >
      <div className="text-[15px] font-semibold">{t('music.enviar_mail_titulo')}</div>
      <div className="text-[13px] text-primary">{nombreTema}</div>
      {status === 'sent' ? (
        <>
          <div className="flex items-center gap-[6px] text-[13px]" data-testid="mail-sent">
            <i className="ti ti-circle-check text-primary" />
            {t('music.enviar_mail_sent_ok')}
          </div>
          <div className="flex justify-end">
            <button type="button" className={primaryButtonClass} onClick={close}>
              {t('music.enviar_mail_boton_cerrar')}
            </button>
          </div>
        </>
      ) : (
        <>
          <label className="text-[12px] text-text-muted" htmlFor="mail-number">
            {t('music.enviar_mail_numero_destino_label')}
          </label>
          <div className="flex gap-[6px]">
            <input
              id="mail-number"
              ref={numberField}
              data-testid="mail-number"
              inputMode="numeric"
              placeholder={t('music.enviar_mail_numero_placeholder')}
              value={numberText}
              disabled={busy}
              className={inputClass}
              onChange={(event) => {
                setNumberText(event.target.value.replace(/\D/g, ''));
                if (status === 'not_found' || status === 'encontrado') {
                  setStatus('idle');
                  setRecipient(null);
                }
              }}
              onKeyDown={(event) => {
                if (event.key === 'Enter') void search();
              }}
            />
            <button
              type="button"
              data-testid="mail-search"
              aria-label={t('music.enviar_mail_numero_destino_label')}
              disabled={!numberValid || busy}
              className={secondaryButtonClass}
              onClick={() => void search()}
            >
              <i className={status === 'searching' ? 'ti ti-loader' : 'ti ti-search'} />
            </button>
          </div>
          {status === 'searching' && <div className="text-[12px] text-text-muted">{t('music.enviar_mail_buscando')}</div>}
          {status === 'not_found' && (
            <div className="text-[12px]" style={{ color: ERROR_RED }} data-testid="mail-not-found">
              {t('music.enviar_mail_not_found')}
            </div>
          )}
          {withRecipient && (
            <>
              <div className="text-[13px]" data-testid="mail-recipient">
                {t('music.enviar_mail_destinatario_label')}: {recipient.nombre}
              </div>
              <label className="text-[12px] text-text-muted" htmlFor="mail-address">
                {t('music.enviar_mail_mail_label')}
              </label>
              <input
                id="mail-address"
                data-testid="mail-address"
                type="email"
                placeholder={t('music.enviar_mail_mail_placeholder')}
                value={address}
                disabled={status === 'sending'}
                className={inputClass}
                onChange={(event) => setAddress(event.target.value)}
              />
              {address.trim() !== '' && !addressValid && (
                <div className="text-[12px]" style={{ color: ERROR_RED }} data-testid="mail-invalid">
                  {t('music.enviar_mail_mail_invalido')}
                </div>
              )}
            </>
          )}
          {status === 'error' && (
            <div className="text-[12px]" style={{ color: ERROR_RED }} data-testid="mail-error">
              {error || t('music.enviar_mail_error')}
            </div>
          )}
          {status === 'sending' && (
            <div className="text-[12px] text-text-muted">
              <div>{t('music.enviar_mail_sending_hint')}</div>
              <div>{t('music.enviar_mail_sending_hint_puede_cerrar')}</div>
            </div>
          )}
          <div className="flex justify-end gap-[8px]">
            <button type="button" className={secondaryButtonClass} disabled={busy} onClick={close}>
              {t('music.enviar_mail_boton_cancelar')}
            </button>
            {withRecipient && (
              <button
                type="button"
                ref={sendButton}
                data-testid="mail-send"
                className={primaryButtonClass}
                disabled={!addressValid || status === 'sending'}
                onClick={() => void send()}
              >
                {status === 'sending'
                  ? t('music.enviar_mail_sending')
                  : status === 'error'
                    ? t('music.enviar_mail_boton_reintentar')
                    : t('music.enviar_mail_boton_enviar')}
              </button>
            )}
          </div>
        </>
      )}
    </ModalCard>
  );
}
