// The rules of a new video file name, as the rename dialog checks them while the user types.

/** The characters a file name may not hold, in the order the hint lists them. */
export const FORBIDDEN_NAME_CHARACTERS = ['\\', '/', ':', '*', '?', '"', '<', '>', '|'];

/** Whether the text as typed holds a forbidden character or ends with a blank or a full stop. */
export function videoNameHasFault(text: string): boolean {
  return FORBIDDEN_NAME_CHARACTERS.some((ch) => text.includes(ch)) || /[\s.]$/.test(text);
}

/** Whether the dialog may save the text: no fault, not blank, and changed once trimmed. */
export function canSaveVideoName(text: string, current: string): boolean {
  const trimmed = text.trim();
  return !videoNameHasFault(text) && trimmed !== '' && trimmed !== current;
}
