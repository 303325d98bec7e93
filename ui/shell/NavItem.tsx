// One screen entry of the sidebar: icon, label and, for the entries that count unread items, a
// red badge on the icon's top right corner: the badge's centre stands 6 px above and 6 px to the
// right of that corner (a wider count grows to the right), so that the badge overlaps only the
// corner's last 3 px and the icon still shows. The label stays on one line (the sidebar takes
// the width of its longest), and the badge clears its letters at every font size.
import { translate } from '../i18n/translate';

export interface NavItemProps {
  /** Icon class of the icon font ("ti-music"). */
  icon: string;
  /** Unread items; a badge shows only when above 0. */
  count: number;
  label: string;
  onClick: () => void;
  isActive: boolean;
}

/** The badge's text: the count, or "999+" above 999; null when no badge is shown. */
export function badgeText(count: number): string | null {
  if (!(count > 0)) return null;
  return count > 999 ? '999+' : String(count);
}

/** The badge's accessible label carries the exact count, also when the text is cut to "999+". */
export function badgeLabel(count: number): string {
  return translate('desktop.nav.unread', '{{n}} sin leer', { n: count });
}

/**
 * How far the icon (with its badge) stands above the label's middle. The badge hangs 3 px into
 * the icon's top and reaches past the 8 px gap over the label's first letter; centred on a label
 * line of 1.25 em, the icon's top is 0.625 em - 7.5 px below the line's top, and the tallest
 * letters (ascenders up to 0.8 em over a baseline at about 0.97 em) begin 0.17 em below it. So the
 * icon rises by what the badge's lower edge would reach into them, plus half a pixel: nothing at
 * small sizes, 1.5 px at 12 px, 3.3 px at 16 px.
 */
const ICON_LIFT = 'min(0px, 4px - 0.455em)';

export function NavItem({ icon, count, label, onClick, isActive }: NavItemProps) {
  const badge = badgeText(count);
  const colour = isActive ? 'text-primary' : 'text-text-muted';
  return (
    <button
      type="button"
      title={label}
      aria-current={isActive ? 'page' : undefined}
      data-active={isActive ? 'true' : 'false'}
      onClick={onClick}
      className={[
        'flex w-full items-center gap-[8px] rounded-[7px] py-[7px] pr-[8px] text-left',
        isActive
          ? 'border-0 border-l-2 border-solid border-primary bg-primary-dim pl-[6px]'
          : 'border-0 bg-transparent pl-[8px]',
      ].join(' ')}
    >
      <span className="relative inline-flex shrink-0" style={{ top: ICON_LIFT }}>
        <i className={`ti ${icon} text-[15px] leading-none ${colour}`} aria-hidden="true" />
        {badge !== null && (
          <span
            aria-label={badgeLabel(count)}
            data-testid="nav-badge"
            className="pointer-events-none absolute bottom-[calc(100%_-_3px)] left-[calc(100%_-_3px)] flex h-[18px] min-w-[18px] items-center justify-center rounded-[9px] bg-[#E24B4A] px-[4px] font-poppins text-[10px] leading-none font-bold text-white"
          >
            {badge}
          </span>
        )}
      </span>
      <span
        data-testid="nav-label"
        className={`leading-tight whitespace-nowrap text-app ${colour} ${isActive ? 'font-medium' : 'font-normal'}`}
      >
        {label}
      </span>
    </button>
  );
}
