// The global result notice: a message, "ok" or "error", that stays until the user closes it. It
// reports results that finish after the dialog that started them has closed (a song mail sent in
// the background). Closing keeps the last message and type in the store.
import { create } from 'zustand';
import { useTranslation } from 'react-i18next';
import { useEscapeToClose } from './escapeKey';

export type ResultNoticeType = 'ok' | 'error';

export interface ResultNoticeState {
  visible: boolean;
  message: string;
  type: ResultNoticeType;
  /** Shows the notice with this message and type, replacing what it showed. */
  show: (message: string, type: ResultNoticeType) => void;
  /** Closes the notice; message and type stay as they were. */
  hide: () => void;
}

export const useResultNotice = create<ResultNoticeState>()((set) => ({
  visible: false,
  message: '',
  type: 'ok',
  show: (message, type) => set({ visible: true, message, type }),
  hide: () => set({ visible: false }),
}));

/** The notice while it is visible; mounted once by the application component. */
export function ResultNotice() {
  const { t } = useTranslation();
  const visible = useResultNotice((state) => state.visible);
  const message = useResultNotice((state) => state.message);
  const type = useResultNotice((state) => state.type);
  const hide = useResultNotice((state) => state.hide);
  useEscapeToClose(hide, visible);
  if (!visible) return null;
  return (
    <div
      data-testid="result-notice-overlay"
      className="fixed inset-0 z-[4000] flex items-center justify-center bg-[rgba(0,0,0,0.45)]"
      onMouseDown={(event) => {
        // Only a press on the overlay itself closes; presses inside the card do not.
        if (event.target === event.currentTarget) hide();
      }}
    >
      <div
        role="alertdialog"
        aria-modal="true"
        aria-describedby="result-notice-message"
        data-notice-type={type}
        className="flex w-[320px] max-w-[90vw] flex-col items-center gap-[12px] rounded-[12px] border-[0.5px] border-solid border-border-md bg-surface px-[20px] pt-[22px] pb-[16px] text-center shadow-[0_8px_32px_rgba(0,0,0,0.4)]"
      >
        {type === 'ok' ? (
          <i className="ti ti-circle-check text-[30px] leading-none text-primary" aria-hidden="true" />
        ) : (
          <i
            className="ti ti-alert-triangle text-[30px] leading-none text-[#e24b4a]"
            aria-hidden="true"
          />
        )}
        <p id="result-notice-message" className="text-[13px] leading-[1.5] text-text">
          {message}
        </p>
        <button
          type="button"
          onClick={hide}
          className="mt-[4px] rounded-[7px] border-0 bg-primary px-[24px] py-[7px] text-[13px] font-semibold text-white"
        >
          {t('music.enviar_mail_notif_aceptar', 'Aceptar')}
        </button>
      </div>
    </div>
  );
}
