// The row controls every settings page shares: page header, group heading,
// section card, row, switch, segmented choice, slider and small buttons.
// Cards and rows with an id are anchors the search can reveal.

import { createContext, useContext, type ReactNode } from "react";
import { SharedHoverHighlight } from "../../lib/popover";

/** The setting id being revealed on the open page (highlighted for a moment), or null. */
export const RevealedSettingContext = createContext<string | null>(null);

function anchorProps(id: string | undefined) {
  return id ? { id: `setting-${id}`, "data-setting-id": id } : {};
}

export function PageHeader({ title, description, action }: { title: string; description?: string; action?: ReactNode }) {
  return (
    <div className="settings-page-header">
      <div className="min-w-0">
        <h1 className="settings-page-title">{title}</h1>
        {description ? <p className="settings-page-description">{description}</p> : null}
      </div>
      {action ? <div className="shrink-0">{action}</div> : null}
    </div>
  );
}

export function GroupHeading({ title }: { title: string }) {
  return <h2 className="settings-group-heading">{title}</h2>;
}

export function SectionCard({ id, title, description, action, children }: { id?: string; title?: ReactNode; description?: ReactNode; action?: ReactNode; children?: ReactNode }) {
  const revealed = useContext(RevealedSettingContext);
  return (
    <section className="settings-section" {...anchorProps(id)} data-revealed={(id && revealed === id) || undefined}>
      {(title || action) && (
        <div className="settings-section-head">
          <div className="min-w-0">
            {title ? <h3 className="settings-section-title">{title}</h3> : null}
            {description ? <p className="settings-section-description">{description}</p> : null}
          </div>
          {action ? <div className="settings-section-action">{action}</div> : null}
        </div>
      )}
      <div className="settings-card">{children}</div>
    </section>
  );
}

export function Row({ id, label, description, children, className = "" }: { id?: string; label: ReactNode; description?: ReactNode; children?: ReactNode; className?: string }) {
  const revealed = useContext(RevealedSettingContext);
  return (
    <div className={`settings-row ${className}`} {...anchorProps(id)} data-revealed={(id && revealed === id) || undefined}>
      <div className="settings-row-text">
        <div className="settings-row-label">{label}</div>
        {description ? <div className="settings-row-description">{description}</div> : null}
      </div>
      {children !== undefined && <div className="settings-row-control">{children}</div>}
    </div>
  );
}

export function Toggle({ label, checked, onChange, disabled }: { label: string; checked: boolean; onChange(value: boolean): void; disabled?: boolean }) {
  return (
    <button
      type="button"
      role="switch"
      aria-label={label}
      aria-checked={checked}
      disabled={disabled}
      className="settings-switch"
      data-on={checked || undefined}
      onClick={() => !disabled && onChange(!checked)}
    >
      <span className="settings-switch-knob" />
    </button>
  );
}

export interface SegmentedOption<T extends string> {
  value: T;
  label: string;
}

export function Segmented<T extends string>({
  label,
  value,
  options,
  onChange,
  disabled,
  idPrefix,
  hoverHighlight,
}: {
  label?: string;
  value: T;
  options: readonly SegmentedOption<T>[];
  onChange(value: T): void;
  disabled?: boolean;
  idPrefix?: string;
  hoverHighlight?: boolean;
}) {
  return (
    <div role="radiogroup" aria-label={label} className="settings-segmented" aria-disabled={disabled || undefined}>
      {hoverHighlight && <SharedHoverHighlight selector=".settings-segment" />}
      {options.map((o) => (
        <button
          key={o.value}
          type="button"
          role="radio"
          aria-checked={o.value === value}
          id={idPrefix ? `${idPrefix}-${o.value.toLowerCase()}` : undefined}
          className="settings-segment"
          data-selected={o.value === value || undefined}
          disabled={disabled}
          onClick={() => !disabled && o.value !== value && onChange(o.value)}
        >
          {o.label}
        </button>
      ))}
    </div>
  );
}

export function Slider({
  label,
  value,
  min,
  max,
  step = 1,
  valueText,
  onChange,
  disabled,
}: {
  label: string;
  value: number;
  min: number;
  max: number;
  step?: number;
  valueText: string;
  onChange(value: number): void;
  disabled?: boolean;
}) {
  return (
    <div className="settings-slider">
      <input
        type="range"
        aria-label={label}
        min={min}
        max={max}
        step={step}
        value={value}
        disabled={disabled}
        onChange={(e) => onChange(Number(e.currentTarget.value))}
      />
      <span className="settings-slider-value">{valueText}</span>
    </div>
  );
}

export function SecondaryButton({ children, onClick, danger, disabled, title, icon }: { children: ReactNode; onClick(): void; danger?: boolean; disabled?: boolean; title?: string; icon?: ReactNode }) {
  return (
    <button type="button" className="settings-button" data-danger={danger || undefined} disabled={disabled} title={title} onClick={onClick}>
      {icon}
      {children}
    </button>
  );
}

/** An inline error under or beside a control, announced as an alert. */
export function ControlError({ text }: { text: string | null | undefined }) {
  return text ? (
    <div role="alert" className="settings-error">
      {text}
    </div>
  ) : null;
}
