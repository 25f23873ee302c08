// The settings window's building blocks; their look lives in control-center.css.
import { ChevronLeft, ChevronRight } from 'lucide-react';
import { m } from 'motion/react';
import { useEffect, useState, type ComponentType, type ReactNode } from 'react';

import { sendAlertPreview } from '../alerts/preview';

export function Pane({ title, children }: { title: string; children: ReactNode }) {
  return (
    <div className="cc-pane">
      <h1 className="cc-pane-title">{title}</h1>
      {children}
    </div>
  );
}

export function Section({ header, footer, children }: { header?: string; footer?: ReactNode; children: ReactNode }) {
  return (
    <section className="cc-section">
      {header && <h2 className="cc-section-header">{header}</h2>}
      <div className="cc-card">{children}</div>
      {footer ? <p className="cc-section-footer">{footer}</p> : null}
    </section>
  );
}

export type IconType = ComponentType<{ size?: number; strokeWidth?: number; color?: string }>;

export function IconTile({ icon: Icon, color }: { icon: IconType; color: string }) {
  return (
    <span className="cc-tile" style={{ background: color }}>
      <Icon size={13} strokeWidth={2.2} color="#fff" />
    </span>
  );
}

interface RowProps {
  label: ReactNode;
  detail?: ReactNode;
  /** Red detail text: an error. */
  detailError?: boolean;
  icon?: IconType;
  iconColor?: string;
  leading?: ReactNode;
  children?: ReactNode;
  /** A link row: the whole row is the button. */
  onClick?: () => void;
  disabled?: boolean;
  mono?: boolean;
}

export function Row({ label, detail, detailError, icon, iconColor = '#8E8E93', leading, children, onClick, disabled, mono }: RowProps) {
  const lead = icon ? <IconTile icon={icon} color={iconColor} /> : leading;
  const body = (
    <>
      {lead && <span className="cc-row-lead">{lead}</span>}
      <span className="cc-row-text">
        <span className={mono ? 'cc-row-label cc-mono' : 'cc-row-label'}>{label}</span>
        {detail ? <span className={detailError ? 'cc-row-detail cc-error' : 'cc-row-detail'}>{detail}</span> : null}
      </span>
      {children && <span className="cc-row-controls">{children}</span>}
      {onClick && <ChevronRight className="cc-chevron" size={14} />}
    </>
  );
  const className = `cc-row${lead ? ' cc-row-has-lead' : ''}`;
  if (onClick) {
    return (
      <button type="button" className={`${className} cc-link-row`} onClick={onClick} disabled={disabled}>
        {body}
      </button>
    );
  }
  return <div className={className}>{body}</div>;
}

interface SwitchProps {
  checked: boolean;
  onChange(next: boolean): void;
  label: string;
  disabled?: boolean;
}

export function Switch({ checked, onChange, label, disabled }: SwitchProps) {
  return (
    <button
      type="button"
      role="switch"
      aria-checked={checked}
      aria-label={label}
      disabled={disabled}
      className={`cc-switch${checked ? ' cc-on' : ''}`}
      onClick={(e) => {
        e.stopPropagation();
        onChange(!checked);
      }}
    >
      <m.span className="cc-knob" animate={{ x: checked ? 13 : 0 }} transition={{ type: 'spring', stiffness: 600, damping: 35 }} />
    </button>
  );
}

export interface Option<T> {
  value: T;
  label: string;
}

export function Segmented<T extends string | number>({ options, value, onChange, label }: { options: Option<T>[]; value: T; onChange(v: T): void; label: string }) {
  return (
    <div role="radiogroup" aria-label={label} className="cc-segmented">
      {options.map((o) => (
        <button
          key={String(o.value)}
          type="button"
          role="radio"
          aria-checked={o.value === value}
          className="cc-segment"
          onClick={() => onChange(o.value)}
        >
          {o.value === value && <m.span layoutId={`seg-${label}`} className="cc-segment-thumb" />}
          <span className="cc-segment-label">{o.label}</span>
        </button>
      ))}
    </div>
  );
}

export function Stepper({ options, value, onChange, label, format }: { options: number[]; value: number; onChange(v: number): void; label: string; format(v: number): string }) {
  // A stored value off the list steps from its nearest entry.
  const at = options.reduce((best, o, i) => (Math.abs(o - value) < Math.abs(options[best]! - value) ? i : best), 0);
  return (
    <div className="cc-stepper">
      <button type="button" aria-label={`Lower ${label}`} disabled={at === 0} onClick={() => onChange(options[at - 1]!)}>
        <ChevronLeft size={12} />
      </button>
      <span className="cc-stepper-value">{format(value)}</span>
      <button type="button" aria-label={`Raise ${label}`} disabled={at === options.length - 1} onClick={() => onChange(options[at + 1]!)}>
        <ChevronRight size={12} />
      </button>
    </div>
  );
}

interface SliderProps {
  label: string;
  value: number;
  min: number;
  max: number;
  step: number;
  unit: string;
  onCommit(value: number): void;
}

/** Shows the value while dragging; the store hears it only once the user lets go. */
export function SliderRow({ label, value, min, max, step, unit, onCommit }: SliderProps) {
  const [draft, setDraft] = useState(value);
  useEffect(() => setDraft(value), [value]);
  const commit = (el: HTMLInputElement) => {
    const next = Number(el.value);
    if (Number.isFinite(next) && next !== value) onCommit(next);
  };
  return (
    <Row label={label}>
      <input
        type="range"
        className="cc-slider"
        aria-label={label}
        min={min}
        max={max}
        step={step}
        value={draft}
        style={{ '--fill': `${((draft - min) / (max - min)) * 100}%` } as React.CSSProperties}
        onChange={(e) => setDraft(Number(e.target.value))}
        onPointerUp={(e) => commit(e.currentTarget)}
        onKeyUp={(e) => commit(e.currentTarget)}
        onBlur={(e) => commit(e.currentTarget)}
      />
      <span className="cc-slider-value">
        {draft}
        {unit}
      </span>
    </Row>
  );
}

export function PreviewButton({ kind, label }: { kind: string; label: string }) {
  return (
    <button
      type="button"
      className="cc-preview"
      aria-label={`Preview ${label}`}
      onClick={(e) => {
        e.stopPropagation();
        void sendAlertPreview(kind).catch(() => {});
      }}
    >
      Preview
    </button>
  );
}

type ButtonKind = 'plain' | 'primary' | 'danger';

export function Button({ kind = 'plain', children, ...rest }: { kind?: ButtonKind } & React.ButtonHTMLAttributes<HTMLButtonElement>) {
  return (
    <button type="button" className={`cc-button cc-${kind}`} {...rest}>
      {children}
    </button>
  );
}

export function TextInput(props: React.InputHTMLAttributes<HTMLInputElement>) {
  return <input className="cc-input" {...props} />;
}
