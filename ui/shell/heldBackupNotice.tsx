// The notice of a held automatic backup: the server holds a backup that this computer did not
// send or restore (another computer's), so the start-up did not replace it and made a local copy
// instead, or tried to: when no copy could be made, the notice says so. Shown once per start, it
// stays until the user closes it or goes to the settings screen, where that backup can be
// restored or replaced by a manual backup (and where a failed copy is told too).
import { create } from 'zustand';
import { useTranslation } from 'react-i18next';
import { formatDateTime } from '../i18n/dateTime';
import { useEscapeToClose } from './escapeKey';

/**
 * The local copy of this run's held start: made, failed (no copy holds this computer's data), or
 * none asked for (no held start in this run, or a copy made by hand since).
 */
export type HeldLocalCopy = 'made' | 'failed' | null;

export interface HeldBackupNoticeState {
  visible: boolean;
  /** The `fecha_backup` of the server's backup; "" when the server gave none. */
  fecha: string;
  localCopy: HeldLocalCopy;
  show: (fecha: string, localCopy: Exclude<HeldLocalCopy, null>) => void;
  hide: () => void;
  /** A copy was made by hand: this computer's data is in a copy again. */
  copiedByHand: () => void;
}

export const useHeldBackupNotice = create<HeldBackupNoticeState>()((set) => ({
  visible: false,
  fecha: '',
  localCopy: null,
  show: (fecha, localCopy) => set({ visible: true, fecha, localCopy }),
  hide: () => set({ visible: false }),
  copiedByHand: () => set({ localCopy: null }),
}));

function heldMessage(t: ReturnType<typeof useTranslation>['t'], date: string, copied: boolean): string {
  if (copied) {
    return date
      ? t(
          'desktop.settings.cloud.held_message',
          'La nube tiene un respaldo del {{date}} que no se hizo en esta computadora, y el respaldo automático no lo reemplaza. Los datos de esta computadora quedaron en una copia local. En Ajustes podés restaurar ese respaldo, o respaldar esta computadora a mano para reemplazarlo.',
          { date },
        )
      : t(
          'desktop.settings.cloud.held_message_no_date',
          'La nube tiene un respaldo que no se hizo en esta computadora, y el respaldo automático no lo reemplaza. Los datos de esta computadora quedaron en una copia local. En Ajustes podés restaurar ese respaldo, o respaldar esta computadora a mano para reemplazarlo.',
        );
  }
  return date
    ? t(
        'desktop.settings.cloud.held_message_no_copy',
        'La nube tiene un respaldo del {{date}} que no se hizo en esta computadora, y el respaldo automático no lo reemplaza. No se pudo hacer una copia local: los datos de esta computadora no quedaron respaldados. En Ajustes podés crear un backup, restaurar ese respaldo, o respaldar esta computadora a mano para reemplazarlo.',
        { date },
      )
    : t(
        'desktop.settings.cloud.held_message_no_copy_no_date',
        'La nube tiene un respaldo que no se hizo en esta computadora, y el respaldo automático no lo reemplaza. No se pudo hacer una copia local: los datos de esta computadora no quedaron respaldados. En Ajustes podés crear un backup, restaurar ese respaldo, o respaldar esta computadora a mano para reemplazarlo.',
      );
}

export interface HeldBackupNoticeProps {
  /** Shows the settings screen (the notice closes). */
  onOpenSettings: () => void;
}

/** The notice while it is visible; mounted once by the application component. */
export function HeldBackupNotice({ onOpenSettings }: HeldBackupNoticeProps) {
  const { t } = useTranslation();
  const visible = useHeldBackupNotice((state) => state.visible);
  const fecha = useHeldBackupNotice((state) => state.fecha);
  const localCopy = useHeldBackupNotice((state) => state.localCopy);
  const hide = useHeldBackupNotice((state) => state.hide);
  // Escape closes it as "Cerrar" does.
  useEscapeToClose(hide, visible);
  if (!visible) return null;
  const date = formatDateTime(fecha);
  return (
    <div
      data-testid="held-backup-notice"
      className="fixed inset-0 z-[3500] flex items-center justify-center bg-[rgba(0,0,0,0.45)]"
    >
      <div
        role="alertdialog"
        aria-modal="true"
        aria-labelledby="held-backup-title"
        aria-describedby="held-backup-message"
        className="flex w-[420px] max-w-[90vw] flex-col gap-[12px] rounded-[12px] border-[0.5px] border-solid border-border-md bg-surface px-[20px] pt-[20px] pb-[16px] shadow-[0_8px_32px_rgba(0,0,0,0.4)]"
      >
        <div className="flex items-center gap-[10px]">
          <i className="ti ti-cloud-exclamation text-[22px] leading-none text-[#E2A04B]" aria-hidden="true" />
          <h2 id="held-backup-title" className="text-[15px] font-semibold text-text">
            {t('desktop.settings.cloud.held_title', 'El respaldo automático no se envió')}
          </h2>
        </div>
        <p id="held-backup-message" className="text-[13px] leading-[1.5] text-text">
          {heldMessage(t, date, localCopy !== 'failed')}
        </p>
        <div className="mt-[4px] flex justify-end gap-[8px]">
          <button
            type="button"
            onClick={hide}
            className="rounded-[7px] border-[0.5px] border-solid border-border-md bg-transparent px-[16px] py-[7px] text-[13px] text-text"
          >
            {t('desktop.settings.cloud.held_close', 'Cerrar')}
          </button>
          <button
            type="button"
            data-testid="held-backup-settings"
            onClick={() => {
              hide();
              onOpenSettings();
            }}
            className="rounded-[7px] border-0 bg-primary px-[16px] py-[7px] text-[13px] font-semibold text-white"
          >
            {t('desktop.settings.cloud.held_open_settings', 'Ir a Ajustes')}
          </button>
        </div>
      </div>
    </div>
  );
}
