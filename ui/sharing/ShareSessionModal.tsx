// The dialog that sends a session's structure to a colleague by facilitator number.
import { useEffect, useRef, useState } from 'react';
import { isServerReachable } from '../account/auth';
import { useTranslation } from '../i18n';
import type { SessionSummary } from '../sessions/data/types';
import { ModalCard, primaryButtonClass, secondaryButtonClass } from '../shell/ModalCard';
import { ShareError, createSharedSession, httpStatusOf, validateDestination, type ShareRecipient } from './kirShareApi';
import { buildSharedSession } from './shareRecord';
import type { DestinationType } from './shareTypes';

export interface ShareSessionModalProps {
  isOpen: boolean;
  session: SessionSummary | null;
  currentUserName: string;
  currentUserId: number;
  onClose: () => void;
  onSuccess: (recipientName: string) => void;
}

const ERROR_RED = '#e24b4a';

export function ShareSessionModal(props: ShareSessionModalProps) {
  if (!props.isOpen || !props.session) return null;
  return <ShareSessionCard {...props} session={props.session} />;
}

function ShareSessionCard({
  session,
  currentUserName,
  currentUserId,
  onClose,
  onSuccess,
}: ShareSessionModalProps & { session: SessionSummary }) {
  const { t } = useTranslation();
  const [numberText, setNumberText] = useState('');
  const [recipient, setRecipient] = useState<ShareRecipient | null>(null);
  const [validated, setValidated] = useState(false);
  const [error, setError] = useState('');
  const [validating, setValidating] = useState(false);
  const [sending, setSending] = useState(false);
  const [destination, setDestination] = useState<DestinationType>('desktop');
  const field = useRef<HTMLInputElement>(null);
  // Bumped by every change of the number or the destination type: an answer to a validation
  // started before it is for a number no longer in the field, and is dropped.
  const fieldVersion = useRef(0);
  useEffect(() => field.current?.focus(), []);

  const forget = () => {
    fieldVersion.current += 1;
    setRecipient(null);
    setValidated(false);
    setError('');
  };

  const chooseDestination = (type: DestinationType) => {
    if (type === destination) return;
    setDestination(type);
    setNumberText('');
    forget();
  };

  const validate = async () => {
    const number = Number.parseInt(numberText, 10);
    if (!Number.isFinite(number) || number < 1 || number > 999_999) {
      setError(t('shareSession.numero_invalido'));
      setRecipient(null);
      setValidated(false);
      return;
    }
    setValidating(true);
    forget();
    const version = fieldVersion.current;
    try {
      const found = await validateDestination(number, destination);
      if (version !== fieldVersion.current) return;
      setRecipient(found);
      setValidated(true);
    } catch (failure) {
      if (version !== fieldVersion.current) return;
      const status = httpStatusOf(failure);
      if (failure instanceof ShareError && failure.code === 'not_found') {
        setError(t('shareSession.numero_no_encontrado'));
      } else if (status === 400 || status === 422) {
        setError(t('shareSession.numero_invalido'));
      } else {
        setError(t('shareSession.error_verificar', { code: status ?? '?' }));
      }
      setRecipient(null);
      setValidated(false);
    } finally {
      setValidating(false);
    }
  };

  const send = async () => {
    if (!validated || !recipient || sending) return;
    setSending(true);
    setError('');
    if (!(await isServerReachable())) {
      setError(t('share.error_internet'));
      setSending(false);
      return;
    }
    try {
      const record = await buildSharedSession(session, currentUserId, currentUserName, recipient.id_usuario, destination);
      await createSharedSession(record);
      onSuccess(recipient.name);
      onClose();
    } catch (failure) {
      console.error('[ShareSessionModal] Error enviando la sesión:', failure);
      setError(t('share.error_enviar'));
      setSending(false);
    }
  };

  const busy = validating || sending;
  const typeButton = (type: DestinationType, label: string) => (
    <button
      type="button"
      data-testid={`share-type-${type}`}
      disabled={busy}
      aria-pressed={destination === type}
      onClick={() => chooseDestination(type)}
      className={destination === type ? primaryButtonClass + ' flex-1' : secondaryButtonClass + ' flex-1'}
    >
      {label}
    </button>
  );

  return (
    <ModalCard zIndex={1000} width={360} onClose={onClose} label={t('shareSession.titulo')} testId="share-session-modal" style={{ maxWidth: '90vw' }}>
      <div className="text-[15px] font-semibold">{t('shareSession.titulo')}</div>
      <div className="text-[13px] text-primary">{session.name}</div>
      <div className="text-[12px] text-text-muted">
        {t('shareSession.solo_estructura')} {t('shareSession.musicas_no_envian')}
      </div>
      <div className="text-[12px] text-text-muted">{t('shareSession.tipo_destino_label')}</div>
      <div className="flex gap-[8px]">
        {typeButton('desktop', t('shareSession.tipo_destino_desktop'))}
        {typeButton('celular', t('shareSession.tipo_destino_celular'))}
      </div>
      <label className="text-[12px] text-text-muted" htmlFor="share-number">
        {t('shareSession.numero_destino')}
      </label>
      <div className="flex gap-[6px]">
        <input
          id="share-number"
          ref={field}
          data-testid="share-number"
          inputMode="numeric"
          placeholder="000000"
          value={numberText}
          disabled={sending}
          className="flex-1 rounded-[7px] border-[0.5px] border-solid border-border-md bg-transparent px-[8px] py-[5px] text-[13px] text-text"
          onChange={(event) => {
            setNumberText(event.target.value.replace(/\D/g, '').slice(0, 6));
            forget();
          }}
          onKeyDown={(event) => {
            if (event.key === 'Enter' && !validating) void validate();
          }}
        />
        <button
          type="button"
          data-testid="share-search"
          aria-label={t('shareSession.numero_destino')}
          disabled={validating || numberText === ''}
          className={secondaryButtonClass}
          onClick={() => void validate()}
        >
          <i className={validating ? 'ti ti-loader' : 'ti ti-search'} />
        </button>
      </div>
      {validated && recipient && (
        <div className="flex items-center gap-[6px] text-[13px]" data-testid="share-recipient">
          <i className="ti ti-user" />
          {recipient.name}
        </div>
      )}
      {error && (
        <div className="text-[12px]" style={{ color: ERROR_RED }} data-testid="share-error">
          {error}
        </div>
      )}
      <div className="flex justify-end gap-[8px]">
        <button type="button" className={secondaryButtonClass} disabled={sending} onClick={onClose}>
          {t('shareSession.cancelar')}
        </button>
        <button
          type="button"
          data-testid="share-send"
          className={primaryButtonClass}
          disabled={!validated || busy}
          onClick={() => void send()}
        >
          {sending ? t('share.sending') : t('shareSession.enviar')}
        </button>
      </div>
    </ModalCard>
  );
}
