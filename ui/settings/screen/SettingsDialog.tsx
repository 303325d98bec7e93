// The settings screen's dialogs: the program's dialog card, 480 wide, above the screens. A press
// on the overlay closes the dialog when `onOverlay` is given (not while it is busy).
import type { ReactNode } from 'react';
import { ModalCard, primaryButtonClass, secondaryButtonClass } from '../../shell/ModalCard';

export interface SettingsDialogProps {
  open: boolean;
  label: string;
  testId: string;
  onOverlay?: () => void;
  children: ReactNode;
}

export function SettingsDialog({ open, label, testId, onOverlay, children }: SettingsDialogProps) {
  if (!open) return null;
  return (
    <ModalCard zIndex={1000} width={480} label={label} testId={testId} overlayOpacity={0.5} onClose={() => onOverlay?.()}>
      {children}
    </ModalCard>
  );
}

export const dialogButton = secondaryButtonClass;
export const primaryButton = primaryButtonClass;
