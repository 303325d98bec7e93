// The settings screen's dialog card: centred, 480 wide at most 94% of the window, over a
// half-dark overlay above the screens. A click on the overlay closes it when `onOverlay` is given.
import type { ReactNode } from 'react';

export interface SettingsDialogProps {
  open: boolean;
  labelledBy: string;
  testId: string;
  onOverlay?: () => void;
  children: ReactNode;
}

export function SettingsDialog({ open, labelledBy, testId, onOverlay, children }: SettingsDialogProps) {
  if (!open) return null;
  return (
    <div
      data-testid={`${testId}-overlay`}
      className="fixed inset-0 z-[1000] flex items-center justify-center bg-[rgba(0,0,0,0.5)]"
      onMouseDown={(event) => {
        if (event.target === event.currentTarget) onOverlay?.();
      }}
    >
      <div
        role="dialog"
        aria-modal="true"
        aria-labelledby={labelledBy}
        data-testid={testId}
        className="w-[480px] max-w-[94vw] rounded-[12px] bg-bg p-[20px] text-text shadow-[0_10px_40px_rgba(0,0,0,0.3)]"
      >
        {children}
      </div>
    </div>
  );
}

export const dialogButton =
  'rounded-[7px] border-[0.5px] border-solid border-border-md bg-transparent px-[14px] py-[7px] text-[12px] text-text disabled:opacity-50';
export const primaryButton =
  'rounded-[7px] border-0 bg-primary px-[14px] py-[7px] text-[12px] font-semibold text-white disabled:opacity-50';
