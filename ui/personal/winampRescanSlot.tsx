// Where the folders screen shows the Winamp rescan dialog of the Winamp collection's card. Until
// that dialog is part of the program, the slot draws nothing.
export interface WinampRescanSlotProps {
  isOpen: boolean;
  onClose: () => void;
  onDone: () => void;
}

export function WinampRescanSlot(_props: WinampRescanSlotProps) {
  return null;
}
