// "Continue in a new chat": a panel above the footer button that picks the
// agent, model, account and context card for a new chat that starts from
// this one, and hands the choice to the host.

import { useMemo, useRef, useState, useSyncExternalStore } from "react";
import { harnessLabel } from "../../harness/types";
import { ArrowUpRight, ChevronDown, ChevronRight, Sparkles } from "../../lib/icons";
import { AI_HELPER_PROVIDERS } from "../../lib/preferences";
import { Popover } from "../../lib/popover";
import { resolveModel } from "../../models";
import { defaultModelId, modelCatalogVersion, modelsFor, subscribeModelCatalogs } from "../../harness/modelRegistry";
import { continueStart, effectiveCard, estimateLine, PRESETS, saveContinueChoice, type AccountInfo, type CardPreset, type ContinueChoice } from "../../turns";
import { AgentModelPicker, PICKER_VARIANTS } from "./AgentModelPicker";
import { SearchableSelect } from "./SearchableSelect";

export interface ContinueAccounts extends AccountInfo {
  accounts: readonly { id: string; label: string }[];
  /** The project's default account of the tool. */
  defaultAccountId?: string;
}

export interface ContinuePanelProps {
  from: string;
  fromModel?: string;
  projectCwd: string;
  operatorOn?: boolean;
  estimate?: (choice: ContinueChoice) => { helperReads?: number; card: number };
  onContinue: (choice: ContinueChoice) => void;
  /** The provider accounts of a tool; the account row shows only for tools with more than one. */
  accounts?: (harness: string) => ContinueAccounts;
}

const NO_ACCOUNTS: ContinueAccounts = { hasAccounts: false, accounts: [] };
const SAME = "__same__";

function startChoice(p: ContinuePanelProps): ContinueChoice {
  const model = p.fromModel || defaultModelId(p.from);
  const start = continueStart(p.projectCwd, { harness: p.from, model }, p.accounts ?? (() => NO_ACCOUNTS));
  // A fresh start keeps no settings of the turn.
  return start.target.modelSettings ? start : { ...start, target: { ...start.target } };
}

export function ContinuePanel(props: ContinuePanelProps) {
  useSyncExternalStore(subscribeModelCatalogs, modelCatalogVersion);
  const button = useRef<HTMLButtonElement>(null);
  const [choice, setChoice] = useState<ContinueChoice | null>(null);
  const [advanced, setAdvanced] = useState(false);
  const open = choice !== null;
  const toggle = () => setChoice((c) => (c ? null : startChoice(props)));
  const accountsOf = props.accounts ?? (() => NO_ACCOUNTS);

  if (!open) {
    return (
      <button ref={button} type="button" className="rounded p-1 opacity-60 hover:bg-white/5 hover:opacity-100" aria-label="Continue in a new chat" title="Continue in a new chat" aria-expanded={false} onClick={toggle}>
        <ArrowUpRight size={13} />
      </button>
    );
  }
  const target = choice.target;
  const claude = target.harness === "claude";
  const card = effectiveCard(choice);
  const info = accountsOf(target.harness);
  const same = target.harness === props.from;
  const accountValue = choice.accountId && info.accounts.some((a) => a.id === choice.accountId) ? choice.accountId : same ? SAME : info.defaultAccountId ?? "";
  const modelName = resolveModel(target.harness, target.model).name || target.model;
  const set = (patch: Partial<ContinueChoice>) => setChoice((c) => (c ? { ...c, ...patch } : c));
  const execution = props.operatorOn && claude ? "structured" : target.modelSettings?.claudeExecution === "interactive" ? "interactive" : "structured";
  const estimate = props.estimate?.(choice);
  const go = () => {
    let final = choice;
    if (props.operatorOn && claude) final = { ...final, target: { ...final.target, modelSettings: { ...(final.target.modelSettings ?? {}), claudeExecution: "structured" } } };
    saveContinueChoice(props.projectCwd, final);
    setChoice(null);
    props.onContinue(final);
  };
  return (
    <>
      <button ref={button} type="button" className="rounded bg-white/10 p-1 opacity-100" aria-label="Continue in a new chat" title="Continue in a new chat" aria-expanded onClick={toggle}>
        <ArrowUpRight size={13} />
      </button>
      <Popover anchor={button} side="top" align="start" width={300} autoFocus onDismiss={() => setChoice(null)} ignore="[data-agent-picker-menu], [role='listbox']">
        <div role="dialog" aria-label="Continue in a new chat" className="flex flex-col gap-2 p-3 text-[12px]" data-continue-panel>
          <div>
            <div className="text-[13px] font-medium">Continue in a new chat</div>
            <div className="opacity-60">Opens beside this chat with a context card. Nothing is sent until you send.</div>
          </div>
          <Row label="Continue with">
            <span className="flex min-w-0 flex-1 items-center gap-1.5" data-continue-target={`${target.harness}:${target.model}`}>
              <Sparkles size={12} aria-hidden className="shrink-0 opacity-60" />
              <span className="truncate">{harnessLabel(target.harness)} · {modelName}</span>
            </span>
            <AgentModelPicker
              {...PICKER_VARIANTS.changeModel}
              icon={<ChevronDown size={12} />}
              from={target.harness}
              fromModel={target.model}
              fromSettings={target.modelSettings}
              includeCurrent
              onPick={(pick) => set({ target: pick, accountId: pick.harness === target.harness ? choice.accountId : undefined })}
            />
          </Row>
          {info.accounts.length > 1 && (
            <Row label="Account">
              <SearchableSelect
                label="Account"
                value={accountValue}
                searchable={false}
                options={[...(same ? [{ value: SAME, label: "Same as this chat" }] : []), ...info.accounts.map((a) => ({ value: a.id, label: a.label }))]}
                onChange={(v) => set({ accountId: v === SAME ? undefined : v })}
              />
            </Row>
          )}
          {claude && (
            <Row label="Claude runs">
              <Segmented
                value={execution}
                options={props.operatorOn ? [["structured", "Structured"]] : [["structured", "Structured"], ["interactive", "Interactive"]]}
                onChange={(v) => set({ target: { ...target, modelSettings: { ...(target.modelSettings ?? {}), claudeExecution: v } } })}
              />
            </Row>
          )}
          {claude && props.operatorOn && <div className="opacity-60">Operator is on in this chat, and Interactive can't use Operator.</div>}
          <Row label="Context card">
            <Segmented value={choice.preset} options={(Object.keys(PRESETS) as CardPreset[]).map((k) => [k, PRESETS[k].label])} onChange={(v) => set({ preset: v as CardPreset })} />
          </Row>
          <div className="opacity-60">{PRESETS[choice.preset].hint}</div>
          {card.helper && (
            <div>
              <button type="button" className="flex items-center gap-1 opacity-70 hover:opacity-100" aria-expanded={advanced} onClick={() => setAdvanced((a) => !a)}>
                {advanced ? <ChevronDown size={11} aria-hidden /> : <ChevronRight size={11} aria-hidden />}
                Advanced
              </button>
              {advanced && <Advanced choice={choice} set={set} />}
            </div>
          )}
          {estimate && <div className="opacity-70" data-continue-estimate>{estimateLine(estimate, card.helper)}</div>}
          {same && <div className="opacity-60">Same provider: the new chat keeps the full history when it can.</div>}
          <button type="button" className="self-end rounded-md bg-white/15 px-3 py-1 font-medium hover:bg-white/20" onClick={go}>
            Continue
          </button>
        </div>
      </Popover>
    </>
  );
}

function Advanced({ choice, set }: { choice: ContinueChoice; set: (patch: Partial<ContinueChoice>) => void }) {
  const helper = choice.helper?.provider ?? "";
  const models = useMemo(() => (helper ? modelsFor(helper) : []), [helper]);
  const card = effectiveCard(choice);
  return (
    <div className="mt-1 flex flex-col gap-1.5 pl-4">
      <Row label="Helper">
        <SearchableSelect
          label="Helper"
          value={helper}
          searchable={false}
          options={[{ value: "", label: "Automatic" }, ...AI_HELPER_PROVIDERS.map((p) => ({ value: p, label: harnessLabel(p) }))]}
          onChange={(v) => set({ helper: v ? { provider: v } : undefined })}
        />
      </Row>
      {helper && (
        <Row label="Model">
          <SearchableSelect
            label="Model"
            value={choice.helper?.model ?? ""}
            searchPlaceholder="Search models…"
            options={[{ value: "", label: "Default" }, ...models.map((m) => ({ value: m.id, label: m.name }))]}
            onChange={(v) => set({ helper: { ...choice.helper!, model: v || undefined } })}
          />
        </Row>
      )}
      <Row label="Passes">
        <Segmented value={String(card.passes)} options={[["1", "One"], ["2", "Two"]]} onChange={(v) => set({ passes: v === "2" ? 2 : 1 })} />
      </Row>
      <Row label="Context">
        <Segmented value={card.context} options={[["short", "Short"], ["long", "Long"]]} onChange={(v) => set({ context: v === "long" ? "long" : "short" })} />
      </Row>
    </div>
  );
}

function Row({ label, children }: { label: string; children: React.ReactNode }) {
  return (
    <div className="flex items-center gap-2">
      <span className="w-[5.5rem] shrink-0 opacity-60">{label}</span>
      <div className="flex min-w-0 flex-1 items-center gap-1">{children}</div>
    </div>
  );
}

function Segmented({ value, options, onChange }: { value: string; options: [string, string][]; onChange: (value: string) => void }) {
  return (
    <div role="radiogroup" className="flex rounded-md border border-edge p-0.5">
      {options.map(([v, label]) => (
        <button key={v} type="button" role="radio" aria-checked={v === value} className={`rounded px-1.5 py-0.5 ${v === value ? "bg-white/10" : "opacity-70"}`} onClick={() => onChange(v)}>
          {label}
        </button>
      ))}
    </div>
  );
}
