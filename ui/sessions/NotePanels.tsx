// The two text panels of the sessions screen: the selected session's objective under the session
// list, and the focused item's instruction ("Consigna") under the item list.
//
// A text being typed belongs to the session or item it was typed for. It is stored when the field
// is left, and also when the panel moves on to another session or item before that (the player
// moving to the next song moves the focused item), so it is never lost nor written onto the next.
import { useEffect, useRef, type CSSProperties, type ReactNode } from 'react';
import { useTranslation } from '../i18n';
import type { SessionItem, SessionSummary } from './data';
import { draftKey, useNoteDrafts } from './noteDrafts';
import { isPersonalEntry } from './sessionView';

interface DraftFieldProps {
  /** Where the text being typed is kept (see noteDrafts.ts). */
  draftKey: string;
  /** The stored text of the field's subject. */
  stored: string;
  /** Stores a text for the field's subject; rejects when it could not. */
  onSave: (text: string) => Promise<void>;
  testId: string;
  placeholder?: string;
  className: string;
  style?: CSSProperties;
}

// One subject's text: mount it keyed by the subject, so that another subject gets a fresh field
// and this one stores what was typed as it goes. The field shows the draft while there is one,
// else the stored text, so a text stored elsewhere (the large editor) shows here at once.
function DraftField({ draftKey: key, stored, onSave, testId, placeholder, className, style }: DraftFieldProps) {
  const draft = useNoteDrafts((s) => s.drafts[key]);
  const save = useRef(onSave);
  const storedNow = useRef(stored);
  // The text whose write is under way, so that a leave and an unmount do not write it twice.
  const writing = useRef<string | null>(null);
  useEffect(() => {
    save.current = onSave;
    storedNow.current = stored;
  }, [onSave, stored]);

  const flush = () => {
    const drafts = useNoteDrafts.getState();
    const value = drafts.drafts[key];
    if (value === undefined || value === writing.current) return;
    if (value === storedNow.current) {
      drafts.dropDraft(key, value);
      return;
    }
    writing.current = value;
    save.current(value).then(
      () => {
        storedNow.current = value;
        useNoteDrafts.getState().dropDraft(key, value);
        if (writing.current === value) writing.current = null;
      },
      () => {
        // Not stored: the text stays in the field and the next leave tries again.
        if (writing.current === value) writing.current = null;
      },
    );
  };

  // What was typed is stored when the field goes; the field is keyed by its subject.
  // eslint-disable-next-line react-hooks/exhaustive-deps -- flush reads only refs and that key
  useEffect(() => () => flush(), []);

  return (
    <textarea
      data-testid={testId}
      value={draft ?? stored}
      placeholder={placeholder}
      onChange={(event) => useNoteDrafts.getState().setDraft(key, event.currentTarget.value)}
      onBlur={flush}
      className={className}
      style={style}
    />
  );
}

const areaClass =
  'w-full resize-none rounded-[7px] border-[0.5px] border-border-md bg-bg px-[8px] py-[6px] text-text disabled:opacity-50';

interface PanelHeaderProps {
  title: string;
  children?: ReactNode;
}

function PanelHeader({ title, children }: PanelHeaderProps) {
  return (
    <div className="flex items-center justify-between gap-[6px] px-[2px]">
      <span className="text-[10px] font-semibold uppercase tracking-[0.06em] text-text-muted">{title}</span>
      <div className="flex items-center gap-[4px]">{children}</div>
    </div>
  );
}

export interface ObjectivePanelProps {
  session: SessionSummary | null;
  shown: boolean;
  onToggleShown: () => void;
  fontSize: number;
  /** Stores the objective of a session. */
  onSave: (sessionId: number, text: string) => Promise<void>;
  /** Opens the large editor of the selected session's objective. */
  onExpand: () => void;
}

function ExpandButton({ title, testId, disabled, onClick }: { title: string; testId: string; disabled: boolean; onClick: () => void }) {
  return (
    <button
      type="button"
      title={title}
      data-testid={testId}
      disabled={disabled}
      onClick={onClick}
      className="border-0 bg-transparent text-text-muted disabled:opacity-40"
    >
      <i className="ti ti-arrows-maximize" aria-hidden="true" />
    </button>
  );
}

export function ObjectivePanel({ session, shown, onToggleShown, fontSize, onSave, onExpand }: ObjectivePanelProps) {
  const { t } = useTranslation();
  const sessionId = session?.id ?? null;
  return (
    <div className="flex flex-col gap-[4px] border-t-[0.5px] border-border px-[8px] py-[6px]" data-testid="objective-panel">
      <PanelHeader title={t('sessions.objetivo', 'Objetivo')}>
        <ExpandButton title={t('sessions.ampliar_objetivo', 'Ampliar objetivo')} testId="expand-objective" disabled={session === null} onClick={onExpand} />
        <button
          type="button"
          title={shown ? t('sessions.ocultar', 'Ocultar') : t('sessions.mostrar', 'Mostrar')}
          onClick={onToggleShown}
          className="border-0 bg-transparent text-text-muted"
        >
          <i className={`ti ${shown ? 'ti-chevron-down' : 'ti-chevron-up'}`} aria-hidden="true" />
        </button>
      </PanelHeader>
      {shown &&
        (session === null ? (
          <textarea
            data-testid="objective-text"
            disabled
            className={`${areaClass} h-[72px]`}
            style={{ fontSize }}
          />
        ) : (
          <DraftField
            key={session.id}
            draftKey={draftKey('objective', session.id)}
            stored={session.comentario ?? ''}
            onSave={(text) => (sessionId === null ? Promise.resolve() : onSave(sessionId, text))}
            testId="objective-text"
            placeholder={t('sessions.objetivo_placeholder', 'Describe el objetivo de esta sesión...')}
            className={`${areaClass} h-[72px]`}
            style={{ fontSize }}
          />
        ))}
    </div>
  );
}

export interface InstructionPanelProps {
  /** The focused item. */
  item: SessionItem | null;
  fontSize: number;
  /** Stores the instruction of a catalogue item. */
  onSave: (itemId: number, text: string) => Promise<void>;
  /** Opens the large editor of the focused item's instruction. */
  onExpand: () => void;
}

export function InstructionPanel({ item, fontSize, onSave, onExpand }: InstructionPanelProps) {
  const { t } = useTranslation();
  const itemId = item?.id ?? null;
  let field;
  if (item === null) {
    field = <textarea data-testid="instruction-text" disabled className={`${areaClass} h-[72px]`} style={{ fontSize }} />;
  } else if (isPersonalEntry(item)) {
    // A personal song has nowhere to keep an instruction, so none is offered for it.
    field = (
      <div data-testid="instruction-unavailable" className="flex h-[72px] items-center justify-center text-[12px] text-text-hint">
        {t('sessions.consigna_personal', 'Los temas personales no llevan consigna')}
      </div>
    );
  } else {
    field = (
      <DraftField
        key={item.id}
        draftKey={draftKey('instruction', item.id)}
        stored={item.comentario ?? ''}
        onSave={(text) => (itemId === null ? Promise.resolve() : onSave(itemId, text))}
        testId="instruction-text"
        className={`${areaClass} h-[72px]`}
        style={{ fontSize }}
      />
    );
  }
  return (
    <div className="flex flex-col gap-[4px] border-t-[0.5px] border-border px-[8px] py-[6px]" data-testid="instruction-panel">
      <PanelHeader title={t('sessions.consigna', 'Consigna')}>
        <ExpandButton
          title={t('sessions.ampliar_consigna', 'Ampliar consigna')}
          testId="expand-instruction"
          disabled={item === null || isPersonalEntry(item)}
          onClick={onExpand}
        />
      </PanelHeader>
      {field}
    </div>
  );
}
