// The program's logo: the image beside the two-word wordmark, in three sizes.
import logoUrl from '../assets/KirTavelin-Desktop-5oEQj_5R.png';

/** The logo image's address in the built interface. */
export const logoImage: string = logoUrl;

/** The product name, the logo's alternative text. */
export const productName = 'Kir Tavelin Desktop';

/** The shadow under the logo image, wherever it is shown. */
export const logoShadow = '0 4px 14px rgba(0,0,0,0.15)';

export type LogoSize = 'sm' | 'md' | 'lg';

interface LogoMetrics {
  imageSide: number;
  imageRadius: number;
  wordSize: number;
  gap: number;
}

export const logoSizes: Readonly<Record<LogoSize, LogoMetrics>> = Object.freeze({
  sm: { imageSide: 36, imageRadius: 9, wordSize: 15, gap: 10 },
  md: { imageSide: 56, imageRadius: 12, wordSize: 22, gap: 14 },
  lg: { imageSide: 80, imageRadius: 14, wordSize: 32, gap: 18 },
});

const slant = 'skewX(-12deg)';

export function Logo({ size = 'md' }: { size?: LogoSize }) {
  const metrics = logoSizes[size] ?? logoSizes.md;
  return (
    <div className="inline-flex items-center" style={{ gap: metrics.gap }} data-logo-size={size}>
      <img
        src={logoImage}
        alt={productName}
        draggable={false}
        className="shrink-0 object-cover"
        style={{
          width: metrics.imageSide,
          height: metrics.imageSide,
          borderRadius: metrics.imageRadius,
          boxShadow: logoShadow,
        }}
      />
      <div
        className="flex items-baseline gap-[8px] font-poppins leading-none font-bold whitespace-nowrap"
        style={{ fontSize: metrics.wordSize }}
        aria-hidden="true"
      >
        <span className="inline-block text-[#FF6B35]" style={{ transform: slant }}>
          Kir Tavelin
        </span>
        <span
          className="inline-block text-[#00BFFF]"
          style={{ transform: slant, textShadow: '0 0 14px rgba(0,191,255,0.5)' }}
        >
          Desktop
        </span>
      </div>
    </div>
  );
}
