// What the dialogs of the folders screen (and the video library's rename dialogs) share: their
// layer above the screen and the overlay's black at 50 %.
export const FOLDER_DIALOG_Z_INDEX = 1000;
export const FOLDER_DIALOG_DIM = 0.5;
/** The red of the delete actions and the warning icon. */
export const DANGER_COLOR = '#E24B4A';
/** The amber of the line that says a collection is used in sessions. */
export const WARNING_COLOR = '#E2A04B';
export const fieldClass =
  'w-full rounded-[7px] border-[0.5px] border-solid border-border-md bg-bg px-[10px] py-[7px] text-[13px] text-text disabled:opacity-60';
