// The cascading picker of agent tool, model and effort behind the turn
// footer's second opinion and handoff, the plan card's build and the
// continue panel's model change.

import { useEffect, useMemo, useRef, useState, useSyncExternalStore, type ReactNode } from "react";
import { Check, ChevronRight } from "../../lib/icons";
import { Popover } from "../../lib/popover";
import { StackLayer } from "../../lib/popover/layers";
import {
  harnessAvailabilityVersion,
  modelCatalogVersion,
  subscribeHarnessAvailability,
  subscribeModelCatalogs,
  type ModelRecord,
} from "../../harness/modelRegistry";
import { checkedEffort, checkedModel, effortOf, pickerDisabled, pickerModels, pickerTools, pickOf, preparePicker, type AgentPick, type PickerFrom } from "./agentPicker";

export type { AgentPick } from "./agentPicker";

export interface AgentModelPickerProps {
  from: string;
  fromModel?: string;
  fromSettings?: Record<string, string>;
  onPick: (pick: AgentPick) => void;
  icon: ReactNode;
  title: string;
  disabledTitle: string;
  description?: string;
  menuLabel: string;
  includeCurrent?: boolean;
  excludeFromModel?: boolean;
  disabled?: boolean;
  triggerClassName?: string;
}

/** The four uses of the picker and their texts. */
export const PICKER_VARIANTS = {
  secondOpinion: {
    title: "Second opinion",
    disabledTitle: "No different model available for a second opinion",
    description: "Send this turn to another agent to review the work.",
    menuLabel: "Send this turn to another agent",
  },
  handoff: {
    title: "Handoff",
    disabledTitle: "Install another provider to hand off",
    description: "Hand this session to another agent to continue the work.",
    menuLabel: "Hand this session to another agent",
  },
  build: {
    title: "Build with another model",
    disabledTitle: "No build providers are available",
    description: "Choose the model and provider that should build this plan.",
    menuLabel: "Build this plan with another model or provider",
  },
  changeModel: {
    title: "Change model",
    disabledTitle: "No other provider is available",
    description: "Choose the agent and model for the new chat.",
    menuLabel: "Choose the agent for the new chat",
  },
} as const;

const useRegistry = () => {
  useSyncExternalStore(subscribeHarnessAvailability, harnessAvailabilityVersion);
  useSyncExternalStore(subscribeModelCatalogs, modelCatalogVersion);
};

type Level = 0 | 1 | 2;

export function AgentModelPicker(props: AgentModelPickerProps) {
  useRegistry();
  const f: PickerFrom = { from: props.from, fromModel: props.fromModel, fromSettings: props.fromSettings, includeCurrent: props.includeCurrent, excludeFromModel: props.excludeFromModel };
  const disabled = pickerDisabled(f, props.disabled);
  const button = useRef<HTMLButtonElement>(null);
  const menu = useRef<HTMLDivElement>(null);
  const [open, setOpen] = useState(false);
  const [level, setLevel] = useState<Level>(0);
  const [hi, setHi] = useState<[number, number, number]>([0, 0, 0]);
  const tools = pickerTools(f);
  const tool = tools[hi[0]];
  const models = useMemo(() => (tool && !tool.missing ? pickerModels(tool.harness, f) : []), [tool, f.from, f.fromModel, f.excludeFromModel]);
  const model: ModelRecord | undefined = level >= 1 ? models[hi[1]] : undefined;
  const effort = model ? effortOf(model) : undefined;
  // The highlighted tool's models show beside it; a highlighted model's effort levels beside those.
  const showModels = !!tool && !tool.missing;
  const showEffort = showModels && level >= 1 && !!effort;

  useEffect(() => {
    if (!open) return;
    const close = () => setOpen(false);
    window.addEventListener("resize", close);
    return () => window.removeEventListener("resize", close);
  }, [open]);
  useEffect(() => {
    if (open && tool) preparePicker(tool.harness);
  }, [open, tool?.harness]);
  useEffect(() => {
    if (open) menu.current?.focus();
  }, [open]);

  const close = (refocus = true) => {
    setOpen(false);
    if (refocus) button.current?.focus();
  };
  const openTool = (i: number) => {
    const t = tools[i];
    if (!t || t.missing) return;
    const list = pickerModels(t.harness, f);
    const checked = checkedModel(t.harness, f);
    setHi([i, Math.max(0, list.findIndex((m) => m.id === checked)), 0]);
    setLevel(1);
  };
  const openModel = (i: number) => {
    const m = models[i];
    if (!m) return;
    const setting = effortOf(m);
    if (!setting) {
      props.onPick(pickOf(m, undefined, f));
      close();
      return;
    }
    const value = checkedEffort(m, f);
    setHi((h) => [h[0], i, Math.max(0, setting.options.findIndex((o) => o.value === value))]);
    setLevel(2);
  };
  const pickEffort = (i: number) => {
    if (!model || !effort) return;
    props.onPick(pickOf(model, effort.options[i]?.value, f));
    close();
  };
  const count = level === 0 ? tools.length : level === 1 ? models.length : effort?.options.length ?? 0;
  const onKeyDown = (e: React.KeyboardEvent) => {
    const move = (d: number) => setHi((h) => {
      const next = [...h] as [number, number, number];
      next[level] = count ? (h[level] + d + count) % count : 0;
      return next;
    });
    if (e.key === "ArrowDown") move(1);
    else if (e.key === "ArrowUp") move(-1);
    else if (e.key === "ArrowRight" || e.key === "Enter") {
      if (level === 0) openTool(hi[0]);
      else if (level === 1) openModel(hi[1]);
      else if (e.key === "Enter") pickEffort(hi[2]);
    } else if (e.key === "ArrowLeft") setLevel((l) => (l > 0 ? ((l - 1) as Level) : l));
    else if (e.key === "Escape") close();
    else return;
    e.preventDefault();
    e.stopPropagation();
  };

  const row = (key: string, label: ReactNode, active: boolean, opts: { checked?: boolean; dim?: boolean; more?: boolean; onEnter: () => void; onChoose: () => void; title?: string }) => (
    <div
      key={key}
      role="menuitem"
      aria-disabled={opts.dim || undefined}
      title={opts.title}
      data-active={active || undefined}
      className={`flex cursor-default items-center gap-2 rounded-md px-2 py-1 text-[12px] ${active ? "bg-white/10" : ""} ${opts.dim ? "opacity-40" : ""}`}
      onPointerEnter={opts.onEnter}
      onClick={opts.dim ? undefined : opts.onChoose}
    >
      <span className="w-3 shrink-0">{opts.checked && <Check size={11} aria-hidden />}</span>
      <span className="min-w-0 flex-1 truncate">{label}</span>
      {opts.more && <ChevronRight size={11} aria-hidden className="shrink-0 opacity-60" />}
    </div>
  );

  return (
    <>
      <button
        ref={button}
        type="button"
        className={props.triggerClassName ?? "rounded p-1 opacity-60 hover:bg-white/5 hover:opacity-100 disabled:opacity-30"}
        aria-label={props.title}
        title={disabled ? props.disabledTitle : props.description ? `${props.title}: ${props.description}` : props.title}
        aria-haspopup="menu"
        aria-expanded={open}
        disabled={disabled}
        onClick={() => {
          setHi([0, 0, 0]);
          setLevel(0);
          setOpen((o) => !o);
        }}
        data-agent-picker={props.title}
      >
        {props.icon}
      </button>
      {open && (
        <Popover anchor={button} side="top" align="center" width={showEffort ? 676 : showModels ? 476 : 240} onDismiss={() => close(false)} layer={StackLayer.submenu}>
          <div ref={menu} role="menu" aria-label={props.menuLabel} tabIndex={-1} className="flex outline-none" onKeyDown={onKeyDown} data-agent-picker-menu>
            <div className="w-[240px] shrink-0 p-1" data-picker-level="tools">
              <div className="px-2 pb-1 text-[11px] opacity-50">{props.menuLabel}</div>
              {tools.map((t, i) =>
                row(t.harness, t.name, level === 0 ? hi[0] === i : hi[0] === i && level > 0, {
                  dim: t.missing,
                  more: !t.missing,
                  checked: t.harness === props.from,
                  title: t.missing ? `${t.name} is not installed` : undefined,
                  onEnter: () => {
                    setHi([i, 0, 0]);
                    setLevel(0);
                  },
                  onChoose: () => openTool(i),
                }),
              )}
            </div>
            {showModels && (
              <div className="-ml-1 max-h-[288px] w-[240px] shrink-0 overflow-y-auto border-l border-edge p-1" data-picker-level="models">
                {models.length === 0 && <div className="px-2 py-1 text-[12px] opacity-50">No models</div>}
                {models.map((m, i) =>
                  row(m.id, m.name, hi[1] === i, {
                    checked: m.id === checkedModel(tool!.harness, f),
                    more: !!effortOf(m),
                    onEnter: () => {
                      setHi((h) => [h[0], i, 0]);
                      setLevel(1);
                    },
                    onChoose: () => openModel(i),
                  }),
                )}
              </div>
            )}
            {showEffort && model && effort && (
              <div className="w-[200px] shrink-0 border-l border-edge p-1" data-picker-level="effort">
                <div className="px-2 pb-1 text-[11px] opacity-50">{effort.label}</div>
                {effort.options.map((o, i) =>
                  row(o.value, o.label, hi[2] === i, {
                    checked: o.value === checkedEffort(model, f),
                    onEnter: () => setHi((h) => [h[0], h[1], i]),
                    onChoose: () => pickEffort(i),
                  }),
                )}
              </div>
            )}
          </div>
        </Popover>
      )}
    </>
  );
}
