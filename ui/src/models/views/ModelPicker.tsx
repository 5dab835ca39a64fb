// The model picker of a chat: a button naming the model and its effort, a
// menu of the model's settings ending in the "Model" row, the model list with
// its provider tabs, search and favourites, and the recents menu that a
// right-click, the switch-model shortcut or the "open_model_picker" event opens.

import { useEffect, useMemo, useRef, useState, useSyncExternalStore, type KeyboardEvent, type ReactNode } from "react";
import { harnessLabel } from "../../harness/types";
import { Check, ChevronDown, ChevronRight, Lock, Search, Star } from "../../lib/icons";
import { Popover } from "../../lib/popover";
import { favoriteModels, pickerEligible, pickerTabs, providerHiddenInProject, saveFavoriteModels, subscribeProjectProviders, projectProvidersVersion } from "../choices";
import {
  groupModels,
  menuSettings,
  pickerModelName,
  recentMenuEntries,
  recentsTrigger,
  searchModels,
  settingLabel,
  unavailableText,
} from "../picker";
import {
  findModel,
  harnessAvailabilityVersion,
  harnessAvailable,
  harnessChecked,
  HARNESS_ORDER,
  modelCatalogVersion,
  modelsFor,
  subscribeHarnessAvailability,
  subscribeModelCatalogs,
  type ModelRecord,
  type ModelSetting,
} from "../../harness/modelRegistry";
import { effortSetting, resolveModel, THINKING_DISPLAY_OPTIONS, thinkingDisplay } from "../resolve";
import { pickerRegistryRefresh } from "../pickerRefresh";
import { LOADING_MODELS, useModelSource, type ModelSource } from "../source";
import "../models.css";

export const OPEN_MODEL_PICKER_EVENT = "open_model_picker";

export interface ModelPickerProps {
  harness: string;
  modelId: string | undefined;
  settings: Record<string, string>;
  project?: string;
  /** Opens the model list directly. */
  hideSettings?: boolean;
  allowedHarnesses?: string[];
  /** Reacts to the switch-model shortcut and the "open_model_picker" event. */
  hotkeys?: boolean;
  side?: "top" | "bottom";
  triggerLabel?: string;
  /** The chat's provider account and the others it may switch to. */
  account?: PickerAccount;
  /** Claude's Structured / Interactive choice, shown for Claude when given. */
  execution?: ClaudeExecutionControls;
  onChange(harness: string, modelId: string): void;
  onSettingsChange(values: Record<string, string>): void;
  onClose?(): void;
}

export interface PickerAccount {
  accountId: string;
  accounts: { id: string; label: string }[];
  onSelect(accountId: string): void;
  /** Switching starts a new chat on the account. */
  opensNewChat?: boolean;
}

export interface ClaudeExecutionControls {
  disabled?: boolean;
  /** The chat host's actions for an interactive chat, when it has them. */
  onOpenTerminal?(): void;
  onOpenDiagnostics?(): void;
}

function useRegistryVersions(): void {
  useSyncExternalStore(subscribeModelCatalogs, modelCatalogVersion);
  useSyncExternalStore(subscribeHarnessAvailability, harnessAvailabilityVersion);
  useSyncExternalStore(subscribeProjectProviders, projectProvidersVersion);
}

const step = (i: number, delta: number, count: number) => (count ? (i + delta + count) % count : -1);

/** The switch-model shortcut: the command modifier with ".", neither Alt nor Shift. */
export function isSwitchModelShortcut(e: { key: string; ctrlKey: boolean; metaKey: boolean; altKey: boolean; shiftKey: boolean }): boolean {
  return e.key === "." && (e.ctrlKey || e.metaKey) && !e.altKey && !e.shiftKey;
}

// Focus inside a terminal or another picker keeps the shortcut to itself.
function shortcutBlocked(target: EventTarget | null, own: HTMLElement | null): boolean {
  const el = target instanceof Element ? target : null;
  if (!el) return false;
  if (own?.contains(el)) return false;
  return !!el.closest(".xterm, [data-terminal], [data-picker], [role='listbox'], [data-model-control]");
}

export function ModelPicker(props: ModelPickerProps) {
  useRegistryVersions();
  const { harness, modelId, settings, project, allowedHarnesses, hotkeys, side = "top" } = props;
  const button = useRef<HTMLButtonElement>(null);
  const [view, setView] = useState<"closed" | "menu" | "list" | "recents">("closed");
  const recents = useMemo(() => recentsTrigger(), []);
  // A chat run elsewhere lists the models of the place it runs, without this computer's accounts or execution choices.
  const source = useModelSource();
  const current = source ? source.resolve(harness, modelId, settings) : resolveModel(harness, modelId);
  const effort = effortSetting(current);
  const effortLabel = effort?.options.find((o) => o.value === (settings[effort.id] ?? effort.value))?.label;

  const close = () => {
    recents.close();
    setView("closed");
    props.onClose?.();
  };
  const openMenu = () => {
    if (!source) void pickerRegistryRefresh([harness]);
    setView(props.hideSettings ? "list" : "menu");
  };
  const toggleRecents = () => {
    const did = recents.trigger();
    if (did === "opened") setView("recents");
    else if (did === "closed") close();
  };

  useEffect(() => {
    if (!hotkeys) return;
    const onKey = (e: globalThis.KeyboardEvent) => {
      if (!isSwitchModelShortcut(e) || (view === "closed" && shortcutBlocked(e.target, button.current?.parentElement ?? null))) return;
      e.preventDefault();
      toggleRecents();
    };
    const onEvent = () => toggleRecents();
    window.addEventListener("keydown", onKey);
    window.addEventListener(OPEN_MODEL_PICKER_EVENT, onEvent);
    return () => {
      window.removeEventListener("keydown", onKey);
      window.removeEventListener(OPEN_MODEL_PICKER_EVENT, onEvent);
    };
  });

  const interactive = current.harness === "claude" && settings.claudeExecution === "interactive";
  const name = (props.triggerLabel ?? pickerModelName(current)) + (interactive ? " · Interactive" : "");
  const tooltip = [harnessLabel(current.harness), current.provider?.name, current.name, effortLabel].filter(Boolean).join(" · ") + (hotkeys ? " · Recent models: right-click or Ctrl+." : "");
  const pick = (m: ModelRecord) => {
    if (source) source.choose(m.harness, m.id);
    else props.onChange(m.harness, m.id);
    close();
  };
  const tabFilter = (h: string) =>
    (!allowedHarnesses || allowedHarnesses.includes(h)) && !(project && providerHiddenInProject(project, h)) && pickerEligible(h);

  return (
    <span className="model-picker" data-model-control>
      <button
        ref={button}
        type="button"
        className="composer-pill"
        data-model-picker-trigger
        title={tooltip}
        aria-haspopup="menu"
        aria-keyshortcuts={hotkeys ? "Control+." : undefined}
        aria-expanded={view !== "closed"}
        onClick={() => (view === "closed" ? openMenu() : close())}
        onContextMenu={(e) => {
          e.preventDefault();
          toggleRecents();
        }}
      >
        <span>{name}</span>
        {effortLabel && <span className="composer-pill-muted">{effortLabel}</span>}
        <ChevronDown size={11} />
      </button>
      {view === "menu" && (
        <SettingsMenu
          anchor={button}
          side={side}
          model={current}
          values={settings}
          account={source ? undefined : props.account}
          execution={current.harness === "claude" && !source ? props.execution : undefined}
          onSettingsChange={source ? source.setSettings : props.onSettingsChange}
          onModels={() => setView("list")}
          onClose={close}
        />
      )}
      {view === "list" && <ModelList anchor={button} side={side} current={current} source={source} allowed={allowedHarnesses} tabFilter={tabFilter} onPick={pick} onClose={close} />}
      {view === "recents" && <RecentsMenu anchor={button} side={side} current={current} source={source} onPick={pick} onClose={close} />}
    </span>
  );
}

interface PanelProps {
  anchor: React.RefObject<HTMLButtonElement | null>;
  side: "top" | "bottom";
  onClose(): void;
}

function Panel({ anchor, side, width, label, onClose, onKeyDown, children }: PanelProps & { width: number; label: string; onKeyDown?(e: KeyboardEvent): void; children: ReactNode }) {
  const box = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (!box.current?.contains(document.activeElement)) box.current?.focus();
  }, []);
  return (
    <Popover anchor={anchor} side={side} align="start" width={width} onDismiss={onClose} className="composer-menu model-picker-panel" aria-label={label}>
      <div
        ref={box}
        role="menu"
        aria-label={label}
        tabIndex={-1}
        className="model-picker-body"
        onKeyDown={(e) => onKeyDown?.(e)}
      >
        {children}
      </div>
    </Popover>
  );
}

function AccountBlock({ account, onClose }: { account: PickerAccount; onClose(): void }) {
  if (account.accounts.length < 2) return null;
  return (
    <div className="model-account-block" data-picker-accounts>
      <div className="composer-menu-heading">Account</div>
      {account.accounts.map((a) => (
        <div
          key={a.id}
          role="menuitemradio"
          aria-checked={a.id === account.accountId}
          className="composer-menu-row model-setting-row"
          data-picker-account={a.id}
          onMouseDown={(e) => e.preventDefault()}
          onClick={() => {
            onClose();
            if (a.id !== account.accountId) account.onSelect(a.id);
          }}
        >
          <span className="composer-menu-text">{a.label}</span>
          {a.id === account.accountId && <Check size={12} />}
        </div>
      ))}
      {account.opensNewChat && <p className="model-account-note">Switching opens a new chat on that account.</p>}
    </div>
  );
}

const THINKING_TIP = "Claude's thinking is billed the same either way. The new choice applies when Claude next starts: your next message, once it is idle.";

function ExecutionBlock({ controls, values, onSettingsChange, onClose }: {
  controls: ClaudeExecutionControls;
  values: Record<string, string>;
  onSettingsChange(values: Record<string, string>): void;
  onClose(): void;
}) {
  const mode = values.claudeExecution === "interactive" ? "interactive" : "structured";
  const display = thinkingDisplay(values);
  const action = controls.onOpenTerminal ? { label: "Open native terminal", run: controls.onOpenTerminal } : controls.onOpenDiagnostics ? { label: "View startup diagnostics", run: controls.onOpenDiagnostics } : undefined;
  const segment = (key: string, current: string, options: readonly { value: string; label: string }[], title?: string) => (
    <div className="model-segmented" role="radiogroup" title={title} data-picker-segment={key}>
      {options.map((o) => (
        <button
          key={o.value}
          type="button"
          role="radio"
          aria-checked={o.value === current}
          disabled={controls.disabled}
          onMouseDown={(e) => e.preventDefault()}
          onClick={() => o.value !== current && onSettingsChange({ ...values, [key]: o.value })}
        >
          {o.label}
        </button>
      ))}
    </div>
  );
  return (
    <div className="model-execution-block" data-picker-execution={mode}>
      {segment("claudeExecution", mode, EXECUTION_OPTIONS)}
      {mode === "interactive" && (
        <>
          <div className="composer-menu-heading" title={THINKING_TIP}>Reasoning shown</div>
          {segment("claudeThinkingDisplay", display, THINKING_DISPLAY_OPTIONS, THINKING_TIP)}
          {action && (
            <button
              type="button"
              className="model-execution-action"
              data-picker-execution-action
              onClick={() => {
                onClose();
                action.run();
              }}
            >
              {action.label}
            </button>
          )}
        </>
      )}
    </div>
  );
}

const EXECUTION_OPTIONS = [
  { value: "structured", label: "Structured" },
  { value: "interactive", label: "Interactive" },
] as const;

function SettingsMenu({ model, values, account, execution, onSettingsChange, onModels, ...panel }: PanelProps & {
  account?: PickerAccount;
  execution?: ClaudeExecutionControls;
  model: ModelRecord;
  values: Record<string, string>;
  onSettingsChange(values: Record<string, string>): void;
  onModels(): void;
}) {
  const settings = menuSettings(model);
  const rows = settings.length + 1;
  const [active, setActive] = useState(rows - 1);
  const [submenu, setSubmenu] = useState<{ setting: ModelSetting; active: number } | null>(null);
  const rowRefs = useRef<(HTMLDivElement | null)[]>([]);
  const valueOf = (s: ModelSetting) => values[s.id] ?? s.value;
  const choose = (i: number) => {
    if (i === settings.length) return onModels();
    const s = settings[i];
    if (s.kind === "toggle") onSettingsChange({ ...values, [s.id]: valueOf(s) === "true" ? "false" : "true" });
    else setSubmenu({ setting: s, active: Math.max(0, s.options.findIndex((o) => o.value === valueOf(s))) });
  };
  const pickOption = (s: ModelSetting, value: string) => {
    onSettingsChange({ ...values, [s.id]: value });
    setSubmenu(null);
  };
  const onKeyDown = (e: KeyboardEvent) => {
    const sub = submenu;
    if (e.key === "ArrowDown" || e.key === "ArrowUp") {
      const d = e.key === "ArrowDown" ? 1 : -1;
      if (sub) setSubmenu({ ...sub, active: Math.max(0, Math.min(sub.setting.options.length - 1, sub.active + d)) });
      else setActive((i) => step(i, d, rows));
    } else if (e.key === "ArrowRight" && !sub && settings[active]?.kind === "select") choose(active);
    else if (e.key === "ArrowLeft" && sub) setSubmenu(null);
    else if (e.key === "Enter") {
      if (sub) pickOption(sub.setting, sub.setting.options[sub.active].value);
      else choose(active);
    } else return;
    e.preventDefault();
    e.stopPropagation();
  };
  return (
    <Panel {...panel} width={250} label="Model and settings" onKeyDown={onKeyDown}>
      {execution && <ExecutionBlock controls={execution} values={values} onSettingsChange={onSettingsChange} onClose={panel.onClose} />}
      {account && <AccountBlock account={account} onClose={panel.onClose} />}
      <div className="composer-menu-list">
        {settings.map((s, i) => {
          const label = s.options.find((o) => o.value === valueOf(s))?.label ?? valueOf(s);
          return (
            <div
              key={s.id}
              ref={(el) => void (rowRefs.current[i] = el)}
              role={s.kind === "toggle" ? "menuitemcheckbox" : "menuitem"}
              aria-checked={s.kind === "toggle" ? valueOf(s) === "true" : undefined}
              aria-haspopup={s.kind === "select" ? "menu" : undefined}
              className="composer-menu-row model-setting-row"
              data-active={active === i || undefined}
              data-model-setting={s.id}
              onMouseEnter={() => {
                setActive(i);
                if (s.kind === "select" && submenu?.setting.id !== s.id) choose(i);
                if (s.kind === "toggle") setSubmenu(null);
              }}
              onMouseDown={(e) => e.preventDefault()}
              onClick={() => choose(i)}
            >
              <span className="composer-menu-text">{settingLabel(s)}</span>
              {s.kind === "toggle" ? (
                <span className="model-switch" data-on={valueOf(s) === "true" || undefined} />
              ) : (
                <span className="model-setting-value">
                  {label}
                  <ChevronRight size={11} />
                </span>
              )}
            </div>
          );
        })}
        <div
          role="menuitem"
          className="composer-menu-row model-setting-row"
          data-active={active === settings.length || undefined}
          data-model-row
          onMouseEnter={() => {
            setActive(settings.length);
            setSubmenu(null);
          }}
          onMouseDown={(e) => e.preventDefault()}
          onClick={onModels}
        >
          <span className="composer-menu-text">Model</span>
          <span className="model-setting-value">
            {pickerModelName(model)}
            <ChevronRight size={11} />
          </span>
        </div>
      </div>
      {submenu && (
        <Popover
          anchor={{ current: rowRefs.current[settings.indexOf(submenu.setting)] }}
          side="right"
          align="start"
          gap={-4}
          width={210}
          onDismiss={() => setSubmenu(null)}
          className="composer-menu model-picker-panel"
          aria-label={settingLabel(submenu.setting)}
        >
          <div className="composer-menu-list" role="menu" data-setting-submenu={submenu.setting.id}>
            {submenu.setting.options.map((o, k) => (
              <div
                key={o.value}
                role="menuitemradio"
                aria-checked={o.value === valueOf(submenu.setting)}
                className="composer-menu-row"
                data-active={submenu.active === k || undefined}
                data-setting-option={o.value}
                onMouseEnter={() => setSubmenu({ ...submenu, active: k })}
                onMouseDown={(e) => e.preventDefault()}
                onClick={() => pickOption(submenu.setting, o.value)}
              >
                <span className="composer-menu-text">{o.label}</span>
                {o.value === valueOf(submenu.setting) && <Check size={12} className="composer-menu-check" />}
              </div>
            ))}
          </div>
        </Popover>
      )}
    </Panel>
  );
}

function rowDisabled(m: ModelRecord, source?: ModelSource | null): string | undefined {
  if (!source && !harnessAvailable(m.harness)) return unavailableText(m.harness);
  return m.locked?.reason;
}

/** The source's tools as tabs, narrowed to those the chat may move to; the current tool when none is left. */
function sourceTabs(source: ModelSource, allowed: string[] | undefined, current: string): string[] {
  const tabs = source.harnesses.filter((h) => !allowed || allowed.includes(h));
  return tabs.length ? tabs : [current];
}

function ModelList({ current, source, allowed, tabFilter, onPick, ...panel }: PanelProps & {
  current: ModelRecord;
  source: ModelSource | null;
  allowed?: string[];
  tabFilter(harness: string): boolean;
  onPick(m: ModelRecord): void;
}) {
  const tabs = source ? sourceTabs(source, allowed, current.harness) : pickerTabs(tabFilter);
  const [chosenTab, setTab] = useState(current.harness);
  // A tool found missing after the list opened loses its tab.
  const tab = tabs.includes(chosenTab) ? chosenTab : source ? tabs[0] : "favorites";
  const [query, setQuery] = useState("");
  const [favorites, setFavorites] = useState(favoriteModels);
  const [active, setActive] = useState(0);
  const search = useRef<HTMLInputElement>(null);
  useEffect(() => search.current?.focus(), []);
  const listed = new Set(HARNESS_ORDER.filter(tabFilter));
  const offered = source
    ? source.models(tab)
    : tab === "favorites"
      ? favorites.map((id) => findModel(id)).filter((m): m is ModelRecord => !!m && listed.has(m.harness))
      : modelsFor(tab);
  const found = searchModels(offered, query);
  const groups = tab === "favorites" ? [{ name: "", models: found }] : groupModels(found);
  const flat = groups.flatMap((g) => g.models);
  const at = Math.min(active, Math.max(0, flat.length - 1));
  const empty = source
    ? !query && source.loading
      ? LOADING_MODELS
      : "No matching models"
    : tab === "favorites" && !query
      ? "No favorite models"
      : tab !== "favorites" && !query && (!harnessChecked(tab) || !harnessAvailable(tab))
        ? unavailableText(tab)
        : tab === "codex" && !query && !flat.length
          ? "Loading Codex models…"
          : "No matching models";
  const toggleFavorite = (id: string) => {
    const next = favorites.includes(id) ? favorites.filter((f) => f !== id) : [...favorites, id];
    saveFavoriteModels(next);
    setFavorites(next);
  };
  const choose = (m: ModelRecord | undefined) => {
    if (m && !rowDisabled(m, source)) onPick(m);
  };
  const switchTab = (t: string) => {
    setTab(t);
    setActive(0);
    if (t !== "favorites" && !source) void pickerRegistryRefresh([t]);
  };
  const onKeyDown = (e: KeyboardEvent) => {
    if (e.key === "ArrowDown" || e.key === "ArrowUp") setActive(step(at, e.key === "ArrowDown" ? 1 : -1, flat.length));
    else if (e.key === "Enter") choose(flat[at]);
    else return;
    e.preventDefault();
    e.stopPropagation();
  };
  const height = (tabs.length) * 32 + (tabs.length - 1) * 4 + 12 + 2;
  return (
    <Panel {...panel} width={310} label="Models" onKeyDown={onKeyDown}>
      <div className="model-list" style={{ height }}>
        <div className="model-list-tabs" role="tablist" aria-orientation="vertical">
          {tabs.map((t) => (
            <button
              key={t}
              type="button"
              role="tab"
              aria-selected={t === tab}
              className="model-list-tab"
              title={t === "favorites" ? "Favorites" : harnessLabel(t)}
              data-picker-tab={t}
              onMouseDown={(e) => e.preventDefault()}
              onClick={() => switchTab(t)}
            >
              {t === "favorites" ? <Star size={14} /> : <span className="model-list-tab-letter">{harnessLabel(t).slice(0, 2)}</span>}
            </button>
          ))}
        </div>
        <div className="model-list-main">
          <label className="model-list-search">
            <Search size={12} />
            <input
              ref={search}
              value={query}
              placeholder="Search models"
              aria-label="Search models"
              onChange={(e) => {
                setQuery(e.target.value);
                setActive(0);
              }}
            />
          </label>
          <div className="model-list-rows" role="listbox" aria-label={tab === "favorites" ? "Favorites" : harnessLabel(tab)}>
            {!flat.length && <div className="composer-picker-empty" data-model-list-empty>{empty}</div>}
            {groups.map((g) => (
              <div key={g.name || "all"} role="group" aria-label={g.name || undefined}>
                {g.name && <div className="composer-menu-heading">{g.name}</div>}
                {g.models.map((m) => {
                  const i = flat.indexOf(m);
                  const favorite = favorites.includes(m.id);
                  return (
                    <ModelRow
                      key={m.id}
                      model={m}
                      active={at === i}
                      selected={m.id === current.id}
                      data={{ "data-model-option": m.id }}
                      description={tab === "favorites" ? (m.provider?.name ?? harnessLabel(m.harness)) : undefined}
                      onHover={() => setActive(i)}
                      onChoose={() => choose(m)}
                    >
                      {!source && <button
                        type="button"
                        className="model-row-star"
                        data-on={favorite || undefined}
                        aria-label={favorite ? "Remove from favorites" : "Add to favorites"}
                        title={favorite ? "Remove from favorites" : "Add to favorites"}
                        onMouseDown={(e) => e.preventDefault()}
                        onClick={(e) => {
                          e.stopPropagation();
                          toggleFavorite(m.id);
                        }}
                      >
                        <Star size={12} />
                      </button>}
                    </ModelRow>
                  );
                })}
              </div>
            ))}
          </div>
        </div>
      </div>
    </Panel>
  );
}

function RecentsMenu({ current, source, onPick, ...panel }: PanelProps & { current: ModelRecord; source: ModelSource | null; onPick(m: ModelRecord): void }) {
  // The desktop's recents name its own models; a chat run elsewhere recalls only what it runs now.
  const entries = source ? [current] : recentMenuEntries(current.harness, current.id);
  const [active, setActive] = useState(Math.max(0, entries.findIndex((m) => m.id === current.id)));
  const onKeyDown = (e: KeyboardEvent) => {
    if (e.key === "ArrowDown" || e.key === "ArrowUp") setActive((i) => step(i, e.key === "ArrowDown" ? 1 : -1, entries.length));
    else if (e.key === "Enter" || e.key === " ") {
      const m = entries[active];
      if (m && !rowDisabled(m, source)) onPick(m);
    } else return;
    e.preventDefault();
    e.stopPropagation();
  };
  return (
    <Panel {...panel} width={280} label="Recently used models" onKeyDown={onKeyDown}>
      <div className="composer-menu-list" role="listbox" aria-label="Recently used models" data-recent-models>
        <div className="composer-menu-heading">Recently used models</div>
        {entries.map((m, i) => (
          <ModelRow
            key={m.id}
            model={m}
            active={active === i}
            selected={m.id === current.id}
            data={{ "data-recent-model": m.id }}
            description={[harnessLabel(m.harness), m.provider?.name, m.locked?.reason].filter(Boolean).join(" · ")}
            onHover={() => setActive(i)}
            onChoose={() => !rowDisabled(m, source) && onPick(m)}
          />
        ))}
      </div>
    </Panel>
  );
}

function ModelRow({ model, active, selected, data, description, onHover, onChoose, children }: {
  model: ModelRecord;
  active: boolean;
  selected: boolean;
  data: Record<string, string>;
  description?: string;
  onHover(): void;
  onChoose(): void;
  children?: ReactNode;
}) {
  const disabled = rowDisabled(model, useModelSource());
  return (
    <div
      role="option"
      aria-selected={selected}
      aria-disabled={disabled ? true : undefined}
      title={disabled}
      className="composer-menu-row model-row"
      data-active={active || undefined}
      {...data}
      onMouseMove={onHover}
      onMouseDown={(e) => e.preventDefault()}
      onClick={onChoose}
    >
      <span className="composer-menu-text">
        <span className="composer-menu-label">
          {model.name}
          {model.badge === "free" && <span className="composer-menu-badge">Free</span>}
          {model.locked && <Lock size={11} />}
        </span>
        {description && <span className="composer-menu-description">{description}</span>}
      </span>
      {selected && <Check size={12} className="composer-menu-check" />}
      {children}
    </div>
  );
}
