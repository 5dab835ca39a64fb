// The composer's setting pills: the model's settings changed in place. A
// two-way speed setting is a Standard/Fast pill, other toggles read On/Off,
// selects open a short menu of their options.

import { useRef, useState, type KeyboardEvent } from "react";
import { ChevronDown, Zap } from "../../lib/icons";
import { Popover } from "../../lib/popover";
import { pillSettings, settingLabel, speedPill } from "../picker";
import type { ModelRecord, ModelSetting } from "../../harness/modelRegistry";

export interface SettingPillsProps {
  model: ModelRecord;
  values: Record<string, string>;
  onSettingsChange(values: Record<string, string>): void;
  onClose?(): void;
}

export function SettingPills({ model, values, onSettingsChange, onClose }: SettingPillsProps) {
  const set = (id: string, value: string) => {
    onSettingsChange({ ...values, [id]: value });
    onClose?.();
  };
  return (
    <>
      {pillSettings(model).map((s) => {
        const value = values[s.id] ?? s.value;
        const speed = speedPill(s, value);
        if (speed) {
          return (
            <button key={s.id} type="button" className="composer-pill" data-setting-pill={s.id} title={speed.tooltip} onClick={() => set(s.id, speed.next)}>
              {speed.label === "Fast" && <Zap size={11} />}
              {speed.label}
            </button>
          );
        }
        if (s.kind === "toggle") {
          return (
            <button key={s.id} type="button" className="composer-pill" data-setting-pill={s.id} aria-pressed={value === "true"} onClick={() => set(s.id, value === "true" ? "false" : "true")}>
              {settingLabel(s)}: {value === "true" ? "On" : "Off"}
            </button>
          );
        }
        return <SelectPill key={s.id} setting={s} value={value} onPick={(v) => set(s.id, v)} onClose={onClose} />;
      })}
    </>
  );
}

function SelectPill({ setting, value, onPick, onClose }: { setting: ModelSetting; value: string; onPick(value: string): void; onClose?(): void }) {
  const button = useRef<HTMLButtonElement>(null);
  const [open, setOpen] = useState(false);
  const chosen = Math.max(0, setting.options.findIndex((o) => o.value === value));
  const [active, setActive] = useState(chosen);
  const close = () => {
    setOpen(false);
    onClose?.();
  };
  const onKeyDown = (e: KeyboardEvent) => {
    const n = setting.options.length;
    if (e.key === "ArrowDown" || e.key === "ArrowUp") setActive((i) => (i + (e.key === "ArrowDown" ? 1 : -1) + n) % n);
    else if (e.key === "Enter" || e.key === " ") {
      setOpen(false);
      onPick(setting.options[active].value);
    } else if (e.key === "Escape") close();
    else return;
    e.preventDefault();
    e.stopPropagation();
  };
  return (
    <>
      <button
        ref={button}
        type="button"
        className="composer-pill"
        data-setting-pill={setting.id}
        aria-haspopup="listbox"
        aria-expanded={open}
        title={settingLabel(setting)}
        onClick={() => {
          setActive(chosen);
          setOpen(!open);
        }}
      >
        {setting.options[chosen]?.label ?? value}
        <ChevronDown size={11} />
      </button>
      {open && (
        <Popover anchor={button} side="top" align="start" width={220} onDismiss={close} className="composer-menu" aria-label={settingLabel(setting)}>
          <div role="listbox" aria-label={settingLabel(setting)} tabIndex={-1} className="composer-menu-list" onKeyDown={onKeyDown} ref={(el) => el?.focus()}>
            {setting.options.map((o, i) => (
              <div
                key={o.value}
                role="option"
                aria-selected={o.value === value}
                className="composer-menu-row"
                data-active={active === i || undefined}
                data-setting-option={o.value}
                onMouseMove={() => setActive(i)}
                onMouseDown={(e) => e.preventDefault()}
                onClick={() => {
                  setOpen(false);
                  onPick(o.value);
                }}
              >
                <span className="composer-menu-text">{o.label}</span>
              </div>
            ))}
          </div>
        </Popover>
      )}
    </>
  );
}
