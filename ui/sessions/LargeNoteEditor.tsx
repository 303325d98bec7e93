// The large editor of the sessions screen's objective and instruction texts: a roomy dialog with
// one text area that starts with the text the panel shows. "Guardar" stores the text through the
// screen and closes; a failed save leaves the dialog open with the text as typed.
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from '../i18n';
import { ModalCard, primaryButtonClass, secondaryButtonClass } from '../shell/ModalCard';

export interface LargeNoteEditorProps {
  title: string;
  /** The text the panel shows as the dialog opens. */
  initialText: string;
  /** Dialog size in pixels. */
  width: number;
  height: number;
  /** The text area's least height in pixels. */
  minTextHeight: number;
  fontSize: number;
  resizable: boolean;
  testId: string;
  onCancel: () => void;
  /** Stores the text; the dialog closes when it resolves. */
  onSave: (text: string) => Promise<void>;
}

export function LargeNoteEditor(props: LargeNoteEditorProps) {
  const { t } = useTranslation();
  const [text, setText] = useState(props.initialText);
  const [saving, setSaving] = useState(false);
  const area = useRef<HTMLTextAreaElement>(null);
  useEffect(() => {
    area.current?.focus();
  }, []);

  const save = async () => {
    if (saving) return;
    setSaving(true);
    try {
      await props.onSave(text);
    } catch {
      // The screen has said why; the text stays for another try.
      setSaving(false);
    }
  };

  return (
    <ModalCard
      zIndex={1000}
      width={props.width}
      onClose={props.onCancel}
      label={props.title}
      testId={props.testId}
      style={{ height: props.height, maxHeight: '94vh' }}
    >
      <div className="truncate text-[14px] font-semibold" data-testid={`${props.testId}-title`}>
        {props.title}
      </div>
      <textarea
        ref={area}
        data-testid={`${props.testId}-text`}
        value={text}
        onChange={(event) => setText(event.currentTarget.value)}
        className={`w-full flex-1 rounded-[7px] border-[0.5px] border-border-md bg-bg px-[10px] py-[8px] text-text ${props.resizable ? 'resize-y' : 'resize-none'}`}
        style={{ minHeight: props.minTextHeight, fontSize: props.fontSize }}
      />
      <div className="flex justify-end gap-[8px]">
        <button type="button" data-testid={`${props.testId}-cancel`} onClick={props.onCancel} className={secondaryButtonClass}>
          {t('sessions.cancelar', 'Cancelar')}
        </button>
        <button
          type="button"
          data-testid={`${props.testId}-save`}
          disabled={saving}
          onClick={() => void save()}
          className={primaryButtonClass}
        >
          {t('sessions.guardar', 'Guardar')}
        </button>
      </div>
    </ModalCard>
  );
}
