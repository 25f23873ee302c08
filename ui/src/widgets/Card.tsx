// The frame every widget sits in: the whole slot, the shared card look.
import type { CSSProperties, ReactNode, Ref } from 'react';

import { CardStyle, ThemeColors, ThemeFonts, ThemeTextSizes } from '../shared/theme';

export interface CardProps {
  children: ReactNode;
  style?: CSSProperties;
  ref?: Ref<HTMLDivElement>;
  /** Names the widget for tests and the page's outline. */
  widget: string;
}

export function Card({ children, style, ref, widget }: CardProps) {
  return (
    <div
      ref={ref}
      data-widget={widget}
      className="relative flex h-full w-full flex-col overflow-hidden"
      style={{
        borderRadius: CardStyle.borderRadius,
        border: CardStyle.border,
        background: 'rgba(255,255,255,0.025)',
        padding: CardStyle.padding,
        color: ThemeColors.t0,
        fontFamily: ThemeFonts.ui,
        boxSizing: 'border-box',
        ...style,
      }}
    >
      {children}
    </div>
  );
}

/** The small capitals above a widget's content. */
export function SectionLabel({ children, style }: { children: ReactNode; style?: CSSProperties }) {
  return (
    <span
      style={{
        fontSize: ThemeTextSizes.label,
        letterSpacing: '0.12em',
        textTransform: 'uppercase',
        fontWeight: 600,
        color: ThemeColors.t2,
        ...style,
      }}
    >
      {children}
    </span>
  );
}
