// The text field of a rename dialog: filled with the current name and focused each time the
// dialog opens or the name changes.
import { useEffect, useRef, useState } from 'react';

export function useRenameField(isOpen: boolean, nombreActual: string) {
  const [text, setText] = useState(nombreActual);
  const field = useRef<HTMLInputElement>(null);
  useEffect(() => {
    if (!isOpen) return;
    setText(nombreActual);
    field.current?.focus();
  }, [isOpen, nombreActual]);
  return { text, setText, field };
}
