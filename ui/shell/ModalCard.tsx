// The frame of the program's dialogs: a card over a dimmed overlay at a given layer. A mouse press
// on the overlay outside the card closes the dialog, and so does Escape while the dialog is the
// one on top; presses inside the card never reach the overlay, nor any dialog beneath.
// A card taller than the window scrolls; a dialog that gives its heading and its buttons apart
// (`header`, `footer`) keeps them in view while its body scrolls between them.
import type { CSSProperties, ReactNode, Ref } from 'react';
import { useEscapeToClose } from './escapeKey';

export interface ModalCardProps {
  zIndex: number;
  /** Card width in px; never more than 94 % of the window. */
  width: number;
  onClose: () => void;
  label: string;
  testId: string;
  children: ReactNode;
  style?: CSSProperties;
  cardRef?: Ref<HTMLDivElement>;
  /** Drawn on the overlay beside the card (a dialog opened from this one), not inside it. */
  outside?: ReactNode;
  /** How dark the overlay is, from 0 to 1; 0.45 unless given. */
  overlayOpacity?: number;
  /** Drawn above the body and never scrolled away (the title, a close button). */
  header?: ReactNode;
  /** Drawn below the body and never scrolled away (the dialog's buttons). */
  footer?: ReactNode;
}

const cardLook = 'relative flex max-h-[88vh] flex-col rounded-[12px] bg-surface text-text shadow-[0_10px_40px_rgba(0,0,0,0.3)]';

export function ModalCard({
  zIndex,
  width,
  onClose,
  label,
  testId,
  children,
  style,
  cardRef,
  outside,
  overlayOpacity = 0.45,
  header,
  footer,
}: ModalCardProps) {
  useEscapeToClose(onClose);
  const parted = header !== undefined || footer !== undefined;
  return (
    <div
      data-testid={`${testId}-overlay`}
      className="fixed inset-0 flex items-center justify-center"
      style={{ zIndex, background: `rgba(0,0,0,${overlayOpacity})` }}
      onMouseDown={(event) => {
        event.stopPropagation();
        if (event.target === event.currentTarget) onClose();
      }}
    >
      <div
        ref={cardRef}
        role="dialog"
        aria-label={label}
        data-testid={testId}
        className={parted ? `${cardLook} overflow-hidden` : `${cardLook} gap-[10px] overflow-y-auto p-[16px]`}
        style={{ width, maxWidth: '94vw', ...style }}
      >
        {parted ? (
          <>
            {header !== undefined && <div className="shrink-0 px-[16px] pt-[16px] pb-[10px]">{header}</div>}
            <div
              data-testid={`${testId}-scroll`}
              className={['flex min-h-0 flex-col gap-[10px] overflow-y-auto px-[16px]', header === undefined ? 'pt-[16px]' : '', footer === undefined ? 'pb-[16px]' : '']
                .filter(Boolean)
                .join(' ')}
            >
              {children}
            </div>
            {footer !== undefined && <div className="shrink-0 px-[16px] pt-[10px] pb-[16px]">{footer}</div>}
          </>
        ) : (
          children
        )}
      </div>
      {outside}
    </div>
  );
}

/** The classes of a dialog's plain and main buttons. */
export const secondaryButtonClass =
  'rounded-[7px] border-[0.5px] border-solid border-border-md bg-transparent px-[12px] py-[6px] text-[13px] text-text disabled:opacity-40';
export const primaryButtonClass =
  'rounded-[7px] border-0 bg-primary px-[12px] py-[6px] text-[13px] font-semibold text-white disabled:opacity-50';

/** The three "A" buttons of a dialog's text size, drawn at 12, 16 and 20 px. */
export const TEXT_SIZES: readonly number[] = [13, 15, 17];

export function TextSizeControl({ size, onSize }: { size: number; onSize: (size: number) => void }) {
  return (
    <div className="flex items-end gap-[6px]" data-testid="text-size">
      {TEXT_SIZES.map((choice, index) => (
        <button
          key={choice}
          type="button"
          title={`${choice} px`}
          aria-pressed={choice === size}
          onClick={() => onSize(choice)}
          className={`border-0 bg-transparent p-0 leading-none ${choice === size ? 'font-bold text-primary' : 'text-text-muted'}`}
          style={{ fontSize: 12 + index * 4 }}
        >
          A
        </button>
      ))}
    </div>
  );
}
