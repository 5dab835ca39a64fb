// The pickers of the composer's toolbar: access mode, model with its effort,
// the plus menu with the mode toggles, and where the next chat works. Each opens a menu above its
// trigger, moves with the arrow keys and hands the focus back to the field.

import { useEffect, useRef, useState, useSyncExternalStore, type KeyboardEvent, type ReactNode, type RefObject } from "react";
import { Check, ChevronDown, Plus, Shield, Unlock, Paperclip, ListBullet, Bot, Whiteboard, Sparkles, StickyNote, Cloud, Laptop, SmartPhone } from "../lib/icons";
import { Popover } from "../lib/popover";
import { harnessLabel } from "../harness/types";
import {
  accessModeDescription,
  accessModeLabel,
  accessModesFor,
  acceptsAttachments,
  antigravityAgentSetting,
  effortSetting,
  resolveModel,
  type AccessMode,
} from "../models";
import { modelCatalogVersion, modelsFor, subscribeModelCatalogs } from "../harness/modelRegistry";
import type { ComposerMode } from "./message";
import { useAntigravityAgents } from "./antigravityAgents";

export const BUSY_ACCESS_NOTE = "Access changes apply to the next turn. Stop and resend to apply them now.";

/** The row the arrow keys move to: clamped at the ends, or wrapping. */
function step(index: number, delta: number, count: number, wrap: boolean): number {
  if (!count) return -1;
  const next = index + delta;
  if (wrap) return (next + count) % count;
  return Math.max(0, Math.min(count - 1, next));
}

function useMenuKeys(count: number, initial: number, choose: (i: number) => void, close: () => void, wrap = false) {
  const [active, setActive] = useState(initial);
  const onKeyDown = (e: KeyboardEvent) => {
    if (e.key === "ArrowDown" || e.key === "ArrowUp") setActive((i) => step(i, e.key === "ArrowDown" ? 1 : -1, count, wrap));
    else if (e.key === "Home") setActive(0);
    else if (e.key === "End") setActive(count - 1);
    else if (e.key === "Enter" || e.key === " ") active >= 0 && choose(active);
    else if (e.key === "Escape") close();
    else return;
    e.preventDefault();
    e.stopPropagation();
  };
  return { active, setActive, onKeyDown };
}

interface MenuProps {
  anchor: RefObject<HTMLButtonElement | null>;
  label: string;
  width: number;
  onClose(): void;
  onKeyDown(e: KeyboardEvent): void;
  children: ReactNode;
  footer?: ReactNode;
  role?: "listbox" | "menu";
}

function Menu({ anchor, label, width, onClose, onKeyDown, children, footer, role = "listbox" }: MenuProps) {
  const list = useRef<HTMLDivElement>(null);
  // Focused once placed: a popover still being measured is hidden and cannot take the focus.
  useEffect(() => {
    const frame = requestAnimationFrame(() => list.current?.focus());
    return () => cancelAnimationFrame(frame);
  }, []);
  return (
    <Popover anchor={anchor} side="top" align="start" width={width} onDismiss={onClose} className="composer-menu" aria-label={label}>
      <div ref={list} role={role} aria-label={label} tabIndex={-1} className="composer-menu-list" onKeyDown={onKeyDown}>
        {children}
      </div>
      {footer && <div className="composer-menu-footer">{footer}</div>}
    </Popover>
  );
}

interface RowProps {
  active: boolean;
  selected?: boolean;
  disabled?: boolean;
  icon?: ReactNode;
  label: ReactNode;
  description?: ReactNode;
  badge?: string;
  onHover(): void;
  onChoose(): void;
  role?: "option" | "menuitemcheckbox" | "menuitem";
  data?: Record<string, string>;
}

function Row({ active, selected, disabled, icon, label, description, badge, onHover, onChoose, role = "option", data }: RowProps) {
  const ref = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (active) ref.current?.scrollIntoView?.({ block: "nearest" });
  }, [active]);
  return (
    <div
      ref={ref}
      role={role}
      aria-selected={role === "option" ? !!selected : undefined}
      aria-checked={role === "menuitemcheckbox" ? !!selected : undefined}
      aria-disabled={disabled || undefined}
      className="composer-menu-row"
      data-active={active || undefined}
      {...data}
      onMouseMove={onHover}
      onMouseDown={(e) => e.preventDefault()}
      onClick={() => !disabled && onChoose()}
    >
      {icon && <span className="composer-menu-icon">{icon}</span>}
      <span className="composer-menu-text">
        <span className="composer-menu-label">
          {label}
          {badge && <span className="composer-menu-badge">{badge}</span>}
        </span>
        {description && <span className="composer-menu-description">{description}</span>}
      </span>
      {selected && role === "option" && <Check size={12} className="composer-menu-check" />}
    </div>
  );
}

const accessIcon = (mode: string) => (mode === "full-access" ? <Unlock size={13} className="access-full" /> : <Shield size={13} />);

export interface AccessPickerProps {
  value: string;
  harness: string;
  busy: boolean;
  onChange(mode: AccessMode): void;
  /** Called after a choice or Escape: the composer takes the focus back. */
  onDone(): void;
}

/** "Access": the permission mode the agent runs the next turn with. */
export function AccessPicker({ value, harness, busy, onChange, onDone }: AccessPickerProps) {
  const trigger = useRef<HTMLButtonElement>(null);
  const [open, setOpen] = useState(false);
  const modes = accessModesFor(harness);
  const current = modes.includes(value as AccessMode) ? (value as AccessMode) : "supervised";
  const close = () => {
    setOpen(false);
    onDone();
  };
  const choose = (i: number) => {
    const mode = modes[i];
    if (mode) onChange(mode);
    close();
  };
  const keys = useMenuKeys(modes.length, Math.max(0, modes.indexOf(current)), choose, close);
  if (harness === "fx") return null;
  const title = accessModeDescription(current, harness) + (busy ? " Changes apply to the next turn." : "");
  return (
    <>
      <button
        ref={trigger}
        type="button"
        className="composer-pill"
        data-access-picker-trigger
        data-mode={current}
        title={title}
        aria-haspopup="listbox"
        aria-expanded={open}
        onClick={() => {
          keys.setActive(Math.max(0, modes.indexOf(current)));
          setOpen(!open);
        }}
      >
        {accessIcon(current)}
        <span>{accessModeLabel(current, harness)}</span>
        <ChevronDown size={11} />
      </button>
      {open && (
        <Menu anchor={trigger} label="Access" width={288} onClose={close} onKeyDown={keys.onKeyDown} footer={busy ? BUSY_ACCESS_NOTE : undefined}>
          {modes.map((mode, i) => (
            <Row
              key={mode}
              active={keys.active === i}
              selected={mode === current}
              icon={accessIcon(mode)}
              label={accessModeLabel(mode, harness)}
              description={accessModeDescription(mode, harness)}
              data={{ "data-access-mode": mode }}
              onHover={() => keys.setActive(i)}
              onChoose={() => choose(i)}
            />
          ))}
        </Menu>
      )}
    </>
  );
}

export interface ModelPickerProps {
  harness: string;
  model: string | undefined;
  modelSettings: Record<string, string>;
  onChange(modelId: string, settings?: Record<string, string>): void;
  onDone(): void;
}

/** The session's model and its effort: the models of the session's agent tool, then the effort levels of the current one. */
export function ModelPicker({ harness, model, modelSettings, onChange, onDone }: ModelPickerProps) {
  useSyncExternalStore(subscribeModelCatalogs, modelCatalogVersion);
  const trigger = useRef<HTMLButtonElement>(null);
  const [open, setOpen] = useState(false);
  const current = resolveModel(harness, model);
  const models = modelsFor(harness).filter((m) => !m.locked);
  const list = models.length ? models : [current];
  const effort = effortSetting(current);
  const effortValue = effort ? (modelSettings[effort.id] ?? effort.value) : undefined;
  const effortRows = effort?.options ?? [];
  const count = list.length + effortRows.length;
  const close = () => {
    setOpen(false);
    onDone();
  };
  const choose = (i: number) => {
    if (i < list.length) {
      if (list[i].id !== current.id) onChange(list[i].id);
    } else if (effort) onChange(current.id, { [effort.id]: effortRows[i - list.length].value });
    close();
  };
  const keys = useMenuKeys(count, Math.max(0, list.findIndex((m) => m.id === current.id)), choose, close);
  const effortName = effort?.options.find((o) => o.value === effortValue)?.label;
  return (
    <>
      <button
        ref={trigger}
        type="button"
        className="composer-pill"
        data-model-picker-trigger
        title={`Model: ${current.name}${effortName ? ` · ${effortName}` : ""}`}
        aria-haspopup="listbox"
        aria-expanded={open}
        onClick={() => {
          keys.setActive(Math.max(0, list.findIndex((m) => m.id === current.id)));
          setOpen(!open);
        }}
      >
        <span>{current.name}</span>
        {effortName && <span className="composer-pill-muted">{effortName}</span>}
        <ChevronDown size={11} />
      </button>
      {open && (
        <Menu anchor={trigger} label={`${harnessLabel(harness)} models`} width={260} onClose={close} onKeyDown={keys.onKeyDown}>
          <div className="composer-menu-heading">{harnessLabel(harness)}</div>
          {list.map((m, i) => (
            <Row
              key={m.id}
              active={keys.active === i}
              selected={m.id === current.id}
              label={m.name}
              badge={m.badge === "free" ? "Free" : undefined}
              data={{ "data-model-option": m.id }}
              onHover={() => keys.setActive(i)}
              onChoose={() => choose(i)}
            />
          ))}
          {effort && effortRows.length > 0 && (
            <>
              <div className="composer-menu-heading">{effort.label}</div>
              {effortRows.map((o, k) => (
                <Row
                  key={o.value}
                  active={keys.active === list.length + k}
                  selected={o.value === effortValue}
                  label={o.label}
                  data={{ "data-effort-option": o.value }}
                  onHover={() => keys.setActive(list.length + k)}
                  onChoose={() => choose(list.length + k)}
                />
              ))}
            </>
          )}
        </Menu>
      )}
    </>
  );
}

export const OPERATOR_OFF_ITEM = "Turn off Operator access for this chat";

export const MODE_LABELS: Record<ComposerMode, string> = {
  plan: "Plan mode",
  operator: "Operator",
  whiteboard: "Whiteboard",
  orchestrator: "Orchestrator",
  draft: "Draft",
};

export interface PlusMenuProps {
  harness: string;
  mode: ComposerMode | null;
  remote?: boolean;
  remotePlan?: boolean;
  remoteAttachments?: boolean;
  canSaveDraft?: boolean;
  orchestratorAllowed?: boolean;
  /** The thread already has operator access: choosing Operator turns it off (not while a turn runs). */
  operatorOn?: boolean;
  busy?: boolean;
  onOperatorDisable?: () => void;
  /** The attachments feature's upload step; without it "Upload file" is not offered. */
  onUpload?: () => void;
  onToggle(mode: ComposerMode): void;
  onDone(): void;
}

interface PlusItem {
  id: "upload" | ComposerMode;
  label: string;
  description: string;
  icon: ReactNode;
  disabled?: boolean;
  badge?: string;
}

/** The plus menu's items for a session, in order. */
export function plusMenuItems(p: Omit<PlusMenuProps, "onToggle" | "onDone" | "mode" | "onOperatorDisable">): PlusItem[] {
  const uploadBlocked = p.remote && !p.remoteAttachments
    ? "Update this machine’s host to attach files"
    : !acceptsAttachments(p.harness)
      ? `${harnessLabel(p.harness)} does not support attachments`
      : null;
  const upload: PlusItem = { id: "upload", label: "Upload file", description: uploadBlocked ?? "Attach files or images", icon: <Paperclip size={13} />, disabled: !!uploadBlocked || !p.onUpload };
  const plan: PlusItem = { id: "plan", label: "Plan mode", description: "Review a plan before building", icon: <ListBullet size={13} /> };
  if (p.remote) return p.remotePlan ? [upload, plan] : [upload];
  const items: PlusItem[] = [
    upload,
    plan,
    p.operatorOn
      ? { id: "operator", label: OPERATOR_OFF_ITEM, description: "Enabled for this chat", icon: <Bot size={13} />, disabled: !!p.busy }
      : { id: "operator", label: "Operator", description: "Give this thread access to Orvex", icon: <Bot size={13} /> },
    { id: "whiteboard", label: "Whiteboard", description: "Draw the answer on a new Whiteboard sheet", icon: <Whiteboard size={13} /> },
  ];
  if (p.orchestratorAllowed) items.push({ id: "orchestrator", label: "Orchestrator", description: "Plan and coordinate agent work", icon: <Sparkles size={13} />, badge: "v1" });
  if (p.canSaveDraft) items.push({ id: "draft", label: "Draft", description: "Save this message without starting the agent", icon: <StickyNote size={13} /> });
  return items;
}

/** "Add files or choose a mode": upload and the exclusive mode toggles. */
export function PlusMenu(props: PlusMenuProps) {
  const trigger = useRef<HTMLButtonElement>(null);
  const [open, setOpen] = useState(false);
  const items = plusMenuItems(props);
  const close = () => {
    setOpen(false);
    props.onDone();
  };
  const choose = (i: number) => {
    const item = items[i];
    if (!item || item.disabled) return;
    if (item.id === "upload") props.onUpload?.();
    else if (item.id === "operator" && props.operatorOn) props.onOperatorDisable?.();
    else props.onToggle(item.id);
    close();
  };
  const keys = useMenuKeys(items.length, 0, choose, close, true);
  return (
    <>
      <button
        ref={trigger}
        type="button"
        className="composer-icon-pill"
        data-plus-menu-trigger
        aria-label="Add files or choose a mode"
        title="Add files or choose a mode"
        aria-haspopup="menu"
        aria-expanded={open}
        onClick={() => {
          keys.setActive(0);
          setOpen(!open);
        }}
      >
        <Plus size={14} />
      </button>
      {open && (
        <Menu anchor={trigger} label="Add to message" width={260} role="menu" onClose={close} onKeyDown={keys.onKeyDown}>
          <div className="composer-menu-heading">Add to message</div>
          {items.map((item, i) => (
            <Row
              key={item.id}
              role={item.id === "upload" ? "menuitem" : "menuitemcheckbox"}
              active={keys.active === i}
              selected={item.id !== "upload" && (props.mode === item.id || (item.id === "operator" && !!props.operatorOn))}
              disabled={item.disabled}
              icon={item.icon}
              label={item.label}
              badge={item.badge}
              description={item.description}
              data={{ "data-plus-item": item.id }}
              onHover={() => keys.setActive(i)}
              onChoose={() => choose(i)}
            />
          ))}
        </Menu>
      )}
    </>
  );
}

export type WorkIn = "local" | "cloud" | "remote";

/** A choice a composer hands the work-in picker: whether it is on, and the switch. */
export interface WorkInControl {
  on: boolean;
  set(on: boolean): void;
}

export interface WorkInPickerProps {
  /** The chat has started: the chat's own remote-control button stands in its place. */
  started: boolean;
  enabled: boolean;
  cloud?: WorkInControl;
  remote?: WorkInControl;
  onDone?(): void;
  /** The popover opened or closed (a small window makes room for it). */
  onOpenChange?(open: boolean): void;
}

const WORK_IN: Record<WorkIn, { label: string; description: string; icon: ReactNode }> = {
  local: { label: "This computer", description: "Runs here, in this project", icon: <Laptop size={13} /> },
  cloud: { label: "Cloud", description: "Runs in the provider's cloud", icon: <Cloud size={13} /> },
  remote: { label: "Remote", description: "Runs here; continue it from your phone", icon: <SmartPhone size={13} /> },
};

/** The options a composer offers and the one in use: the cloud when active, else remote when wanted. */
export function workInOptions(cloud?: WorkInControl, remote?: WorkInControl): { options: WorkIn[]; current: WorkIn } {
  const options: WorkIn[] = ["local"];
  if (cloud) options.push("cloud");
  if (remote) options.push("remote");
  return { options, current: cloud?.on ? "cloud" : remote?.on ? "remote" : "local" };
}

/** Picking a place: the cloud turns a wanted remote control off; any other place ends an active cloud first. */
export function pickWorkIn(choice: WorkIn, cloud?: WorkInControl, remote?: WorkInControl): void {
  if (choice === workInOptions(cloud, remote).current) return;
  if (choice === "cloud") {
    if (remote?.on) remote.set(false);
    cloud?.set(true);
    return;
  }
  if (cloud?.on) cloud.set(false);
  if (choice === "remote") remote?.set(true);
  else if (remote?.on) remote.set(false);
}

/** "Work in": this computer, the provider's cloud or remote, for a chat that has not started. */
export function WorkInPicker({ started, enabled, cloud, remote, onDone, onOpenChange }: WorkInPickerProps) {
  const trigger = useRef<HTMLButtonElement>(null);
  const [open, setOpenState] = useState(false);
  const setOpen = (next: boolean) => {
    setOpenState(next);
    onOpenChange?.(next);
  };
  const { options, current } = workInOptions(cloud, remote);
  const close = () => {
    setOpen(false);
    onDone?.();
  };
  const choose = (i: number) => {
    const choice = options[i];
    if (choice) pickWorkIn(choice, cloud, remote);
    close();
  };
  const keys = useMenuKeys(options.length, Math.max(0, options.indexOf(current)), choose, close, true);
  if (started || options.length < 2) return null;
  const shown = WORK_IN[current];
  return (
    <>
      <button
        ref={trigger}
        type="button"
        className="composer-pill"
        data-work-in={current}
        aria-label={`Work in ${shown.label}`}
        aria-haspopup="listbox"
        aria-expanded={open}
        disabled={!enabled}
        onClick={() => {
          keys.setActive(Math.max(0, options.indexOf(current)));
          setOpen(!open);
        }}
      >
        {shown.icon}
        <span>{shown.label}</span>
        <ChevronDown size={11} />
      </button>
      {open && (
        <Menu anchor={trigger} label="Work in" width={260} onClose={close} onKeyDown={keys.onKeyDown}>
          <div className="composer-menu-heading">Work in</div>
          {options.map((option, i) => (
            <Row
              key={option}
              active={keys.active === i}
              selected={option === current}
              icon={WORK_IN[option].icon}
              label={WORK_IN[option].label}
              description={WORK_IN[option].description}
              data={{ "data-work-in-option": option }}
              onHover={() => keys.setActive(i)}
              onChoose={() => choose(i)}
            />
          ))}
        </Menu>
      )}
    </>
  );
}

export interface AntigravityAgentPickerProps {
  /** The chat's folder; the agents are read from it. */
  cwd: string | null | undefined;
  /** The chosen agent; "default" when none is. */
  value: string | undefined;
  /** The conversation has started: the agent can no longer change. */
  started?: boolean;
  /**
   * In a settings form: disabled until the list arrives, and a list that
   * cannot be read says so ("Agents unavailable", announced) instead of
   * offering the default agent alone.
   */
  form?: boolean;
  onChange(agent: string): void;
  onDone(): void;
}

/** The Antigravity CLI agent setting "Agent" of the main and quick composers and the automation editor. */
export function AntigravityAgentPicker({ cwd, value, started = false, form = false, onChange, onDone }: AntigravityAgentPickerProps) {
  const trigger = useRef<HTMLButtonElement>(null);
  const [open, setOpen] = useState(false);
  const list = useAntigravityAgents(cwd);
  const setting = antigravityAgentSetting(list, value, started);
  const options = setting.options;
  const currentIndex = Math.max(0, options.findIndex((o) => o.value === setting.value));
  const close = () => {
    setOpen(false);
    onDone();
  };
  const choose = (i: number) => {
    const option = options[i];
    if (option && option.value !== setting.value) onChange(option.value);
    close();
  };
  const keys = useMenuKeys(options.length, currentIndex, choose, close);
  const shown = options[currentIndex]?.label ?? "Default agent";
  if (form && setting.error)
    return (
      <span role="status" className="composer-pill composer-pill-warning" data-antigravity-agents="unavailable" title={setting.error}>
        <Bot size={12} />
        <span>Agents unavailable</span>
      </span>
    );
  return (
    <>
      <button
        ref={trigger}
        type="button"
        className="composer-pill"
        data-antigravity-agents={setting.error ? "unavailable" : list ? "ready" : "loading"}
        data-antigravity-agent-value={setting.value}
        disabled={form && !list}
        aria-label={`${setting.label}: ${shown}`}
        title={setting.error ?? setting.description}
        aria-haspopup="listbox"
        aria-expanded={open}
        onClick={() => {
          keys.setActive(currentIndex);
          setOpen(!open);
        }}
      >
        <Bot size={12} />
        <span>{shown}</span>
        <ChevronDown size={11} />
      </button>
      {open && (
        <Menu
          anchor={trigger}
          label={setting.label}
          width={260}
          onClose={close}
          onKeyDown={keys.onKeyDown}
          footer={
            <>
              <div data-antigravity-agent-description>{setting.description}</div>
              {setting.error && (
                <div className="composer-menu-error" role="alert">
                  {setting.error}
                </div>
              )}
            </>
          }
        >
          <div className="composer-menu-heading">{setting.label}</div>
          {options.map((o, i) => (
            <Row
              key={o.value}
              active={keys.active === i}
              selected={o.value === setting.value}
              label={o.label}
              data={{ "data-antigravity-agent": o.value }}
              onHover={() => keys.setActive(i)}
              onChoose={() => choose(i)}
            />
          ))}
        </Menu>
      )}
    </>
  );
}
