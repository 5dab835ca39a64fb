// The quick composer window's model selector: tabs of Favorites and the
// available harnesses, a search, the model rows, Claude's run choice and the
// effort slider, fast switch and reset of the chosen model. The window hosts it
// and answers `onCatalogRequest` by asking the main window for its catalogues.
import { useEffect, useRef, useState, useSyncExternalStore, type KeyboardEvent } from "react";
import { harnessLabel } from "../../harness/types";
import { modelCatalogVersion, subscribeModelCatalogs, type ModelRecord } from "../../harness/modelRegistry";
import {
  FAVORITES_TAB,
  openingTab,
  quickEffortSetting,
  quickFastSetting,
  quickRowEnabled,
  quickSelectorEmptyText,
  quickSelectorModels,
  quickSelectorTabs,
  resetQuickSettings,
} from "../quickSelector";
import "../models.css";

export interface QuickModelSelectorProps {
  model: ModelRecord;
  values: Record<string, string>;
  availableHarnesses: string[];
  onChange(model: ModelRecord): void;
  onSettingsChange(values: Record<string, string>): void;
  onClose(): void;
  /** Shown tab became a harness tab: the host asks the main window for that harness's catalogue. */
  onCatalogRequest?(harness: string): void;
}

const wrap = (i: number, d: number, n: number) => (n ? (i + d + n) % n : 0);

export function QuickModelSelector(props: QuickModelSelectorProps) {
  useSyncExternalStore(subscribeModelCatalogs, modelCatalogVersion);
  const { model, values, availableHarnesses: available } = props;
  const tabs = quickSelectorTabs(available);
  const [tab, setTab] = useState(() => openingTab(tabs, model.harness));
  const [search, setSearch] = useState("");
  const rows = quickSelectorModels(tab, search, tabs);
  const [active, setActive] = useState(() => Math.max(0, rows.findIndex((m) => m.id === model.id)));
  const field = useRef<HTMLInputElement>(null);
  const catalogRequest = useRef(props.onCatalogRequest);
  catalogRequest.current = props.onCatalogRequest;

  useEffect(() => field.current?.focus(), []);
  useEffect(() => {
    if (tab !== FAVORITES_TAB) catalogRequest.current?.(tab);
  }, [tab]);

  const showTab = (t: string) => {
    setTab(t);
    setActive(0);
  };
  const pick = (m: ModelRecord | undefined) => {
    if (m && quickRowEnabled(m, available)) props.onChange(m);
  };
  const onKeyDown = (e: KeyboardEvent) => {
    const i = tabs.indexOf(tab);
    if (e.key === "Escape") props.onClose();
    else if (e.key === "ArrowLeft" || e.key === "ArrowRight") showTab(tabs[wrap(i, e.key === "ArrowRight" ? 1 : -1, tabs.length)]);
    else if (e.key === "Home" || e.key === "End") showTab(tabs[e.key === "Home" ? 0 : tabs.length - 1]);
    else if (e.key === "ArrowDown" || e.key === "ArrowUp") setActive((a) => wrap(a, e.key === "ArrowDown" ? 1 : -1, rows.length));
    else if (e.key === "Enter") pick(rows[active]);
    else return;
    e.preventDefault();
    e.stopPropagation();
  };

  const effort = quickEffortSetting(model);
  const fast = quickFastSetting(model);
  const effortValue = effort ? values[effort.id] ?? effort.value : "";
  const effortIndex = effort ? Math.max(0, effort.options.findIndex((o) => o.value === effortValue)) : 0;
  const execution = values.claudeExecution === "interactive" ? "interactive" : "structured";

  return (
    <div className="quick-model-selector" role="dialog" aria-label="Choose model" data-quick-model-selector onKeyDown={onKeyDown}>
      <div className="quick-model-tabs" role="tablist">
        {tabs.map((t) => (
          <button key={t} type="button" role="tab" aria-selected={t === tab} data-quick-tab={t} onClick={() => showTab(t)}>
            {t === FAVORITES_TAB ? "Favorites" : harnessLabel(t)}
          </button>
        ))}
      </div>
      <input
        ref={field}
        className="quick-model-search"
        placeholder="Search models…"
        aria-label="Search models…"
        value={search}
        onChange={(e) => {
          setSearch(e.target.value);
          setActive(0);
        }}
      />
      <div className="quick-model-rows" role="listbox">
        {rows.length === 0 && <div className="quick-model-empty">{quickSelectorEmptyText(tab, search)}</div>}
        {rows.map((m, i) => (
          <div
            key={m.id}
            role="option"
            aria-selected={m.id === model.id}
            aria-disabled={!quickRowEnabled(m, available) || undefined}
            title={m.locked?.reason}
            data-quick-model={m.id}
            data-active={i === active || undefined}
            onMouseEnter={() => setActive(i)}
            onClick={() => pick(m)}
          >
            {m.name}
          </div>
        ))}
      </div>
      {model.harness === "claude" && (
        <div className="model-segmented" role="radiogroup" data-quick-execution={execution}>
          {(["structured", "interactive"] as const).map((v) => (
            <button key={v} type="button" role="radio" aria-checked={v === execution} onClick={() => props.onSettingsChange({ ...values, claudeExecution: v })}>
              {v === "structured" ? "Structured" : "Interactive"}
            </button>
          ))}
        </div>
      )}
      {effort && (
        <label className="quick-model-effort" data-quick-effort>
          <span>{effort.options[effortIndex]?.label}</span>
          <input
            type="range"
            min={0}
            max={effort.options.length - 1}
            step={1}
            value={effortIndex}
            aria-label={effort.label}
            onChange={(e) => props.onSettingsChange({ ...values, [effort.id]: effort.options[Number(e.target.value)].value })}
          />
        </label>
      )}
      {effort && fast && (
        <label className="quick-model-fast">
          <input
            type="checkbox"
            data-quick-fast
            checked={(values[fast.setting.id] ?? fast.setting.value) === fast.on}
            onChange={(e) => props.onSettingsChange({ ...values, [fast.setting.id]: e.target.checked ? fast.on : fast.off })}
          />
          Fast mode
        </label>
      )}
      {effort && (
        <button type="button" className="quick-model-reset" data-quick-reset onClick={() => props.onSettingsChange(resetQuickSettings(model, values))}>
          Reset to saved defaults
        </button>
      )}
    </div>
  );
}
