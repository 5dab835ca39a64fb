// Devin's models: the choices of its "model" option grouped into families
// (one catalogue entry per family, with effort, fast, lead and sidekick
// settings), and the choice of an option value for a catalogue entry and its
// settings.
import type { ModelRecord, ModelSetting } from "../../harness/modelRegistry";

export const DEVIN_EFFORTS = ["none", "minimal", "low", "medium", "high", "xhigh", "max"] as const;
const EFFORT_LABELS: Record<string, string> = {
  none: "No thinking", minimal: "Minimal", low: "Low", medium: "Medium", high: "High", xhigh: "Extra High", max: "Max",
};

export interface DevinChoice {
  value: string;
  label: string;
}

export interface DevinVariant {
  value: string;
  label: string;
  base: string;
  effort?: string;
  fast: boolean;
  fusion?: { lead: string; leadName: string; sidekick: string; sidekickName: string };
}

export interface DevinFamily {
  key: string;
  name: string;
  variants: DevinVariant[];
  kind: "fusion" | "single" | "family";
}

// An effort word as Devin writes it, in our spelling.
export function devinEffort(word: string): string | undefined {
  const w = word.trim().toLowerCase().replace(/\s+/g, " ");
  if (w === "x-high" || w === "extra high" || w === "xhigh") return "xhigh";
  if (w === "no thinking") return "none";
  return (DEVIN_EFFORTS as readonly string[]).includes(w) ? w : undefined;
}

// A label read as base name, effort and fast flag.
export function parseDevinLabel(label: string): { base: string; effort?: string; fast: boolean } {
  let rest = label.trim();
  let fast = false;
  const fastMatch = /\s+fast$/i.exec(rest);
  if (fastMatch) {
    fast = true;
    rest = rest.slice(0, fastMatch.index);
  }
  let size = "";
  const sizeMatch = /\s+(\d+(?:\.\d+)?[KM])$/i.exec(rest);
  if (sizeMatch) {
    size = sizeMatch[1];
    rest = rest.slice(0, sizeMatch.index);
  }
  let effort: string | undefined;
  const none = /\s+no thinking$/i.exec(rest);
  if (none) {
    effort = "none";
    rest = rest.slice(0, none.index);
  } else {
    const word = /\s+(x-high|extra high|xhigh|none|minimal|low|medium|high|max)(?:\s+thinking)?$/i.exec(rest);
    if (word) {
      effort = devinEffort(word[1]);
      rest = rest.slice(0, word.index);
    }
  }
  const base = (size ? `${rest} ${size}` : rest).trim() || label.trim();
  return { base, ...(effort ? { effort } : {}), fast };
}

const FUSION = /^fusion-(.+?)(?:-(none|minimal|low|medium|high|xhigh|max))?-sidekick-(.+)$/;

export function devinVariant(choice: DevinChoice): DevinVariant {
  const label = choice.label || choice.value;
  const parsed = parseDevinLabel(label);
  const fusion = FUSION.exec(choice.value);
  if (!fusion) return { value: choice.value, label, ...parsed };
  const names = /^Fusion\s+\((.+?)\s+\+\s+(.+)\)$/i.exec(label.trim());
  const leadLabel = names ? parseDevinLabel(names[1]) : undefined;
  const effort = fusion[2] ?? leadLabel?.effort;
  return {
    value: choice.value,
    label,
    base: "Fusion",
    ...(effort ? { effort } : {}),
    fast: parsed.fast,
    fusion: { lead: fusion[1], leadName: leadLabel?.base ?? fusion[1], sidekick: fusion[3], sidekickName: names ? names[2].trim() : fusion[3] },
  };
}

const familyKey = (base: string) => base.toLowerCase().replace(/[^a-z0-9.]+/g, "-").replace(/^-+|-+$/g, "");

function effortDistinct(variants: DevinVariant[]): boolean {
  const withEffort = variants.filter((v) => v.effort).length;
  if (withEffort !== 0 && withEffort !== variants.length) return false;
  const pairs = new Set(variants.map((v) => `${v.effort ?? ""}|${v.fast}`));
  return pairs.size === variants.length;
}

// The model option's choices grouped into families; the current model's
// family first.
export function devinModelFamilies(choices: DevinChoice[], currentValue?: string): DevinFamily[] {
  const variants = choices.filter((c) => c.value).map(devinVariant);
  const families: DevinFamily[] = [];
  const fusion = variants.filter((v) => v.fusion);
  const groups = new Map<string, DevinVariant[]>();
  for (const v of variants) {
    if (v.fusion) {
      if (!families.some((f) => f.kind === "fusion")) families.push({ key: "fusion", name: "Fusion", variants: fusion, kind: "fusion" });
      continue;
    }
    const key = familyKey(v.base);
    const list = groups.get(key);
    if (list) list.push(v);
    else {
      const fresh = [v];
      groups.set(key, fresh);
      families.push({ key, name: v.base, variants: fresh, kind: "family" });
    }
  }
  const out: DevinFamily[] = [];
  for (const f of families) {
    if (f.kind === "fusion") out.push(f);
    else if (f.variants.length === 1) out.push({ ...f, key: f.variants[0].value, kind: "single" });
    else if (effortDistinct(f.variants)) out.push(f);
    else for (const v of f.variants) out.push({ key: v.value, name: v.label, variants: [v], kind: "single" });
  }
  const current = currentValue ? out.findIndex((f) => f.variants.some((v) => v.value === currentValue)) : -1;
  if (current > 0) out.unshift(...out.splice(current, 1));
  return out;
}

const byEffortOrder = (a: string, b: string) => DEVIN_EFFORTS.indexOf(a as never) - DEVIN_EFFORTS.indexOf(b as never);

function effortSelect(efforts: string[], value: string | undefined): ModelSetting {
  const sorted = [...new Set(efforts)].sort(byEffortOrder);
  return {
    id: "effort",
    label: "Effort",
    kind: "select",
    value: value && sorted.includes(value) ? value : sorted[0],
    options: sorted.map((e) => ({ value: e, label: EFFORT_LABELS[e] ?? e })),
  };
}

const FAST_TOGGLE: ModelSetting = {
  id: "fast", label: "Fast", kind: "toggle", value: "false", options: [{ value: "false", label: "Off" }, { value: "true", label: "Fast" }],
};

function baseVariant(f: DevinFamily): DevinVariant {
  return f.variants.find((v) => !v.fast) ?? f.variants[0];
}

function thoughtSetting(levels: DevinChoice[] | undefined): ModelSetting | undefined {
  if (!levels?.length) return undefined;
  return { id: "effort", label: "Effort", kind: "select", value: levels[0].value, options: levels.map((c) => ({ value: c.value, label: c.label || c.value })) };
}

// Catalogue entries of the families, with the session's thought-level
// choices (or those learned per model value) where a model carries no
// efforts of its own.
export function devinCatalogEntries(
  families: DevinFamily[],
  thoughtLevels: DevinChoice[] = [],
  perModel: Map<string, DevinChoice[]> = new Map(),
): ModelRecord[] {
  const thoughtOf = (value: string) => thoughtSetting(perModel.get(value) ?? thoughtLevels);
  return families.map((f): ModelRecord => {
    if (f.kind === "fusion") {
      const leads = [...new Map(f.variants.map((v) => [v.fusion!.lead, v.fusion!.leadName])).entries()];
      const sidekicks = [...new Map(f.variants.map((v) => [v.fusion!.sidekick, v.fusion!.sidekickName])).entries()];
      const settings: ModelSetting[] = [
        { id: "lead", label: "Lead", kind: "select", value: leads[0][0], options: leads.map(([value, label]) => ({ value, label })) },
      ];
      const efforts = [...new Set(f.variants.map((v) => v.effort).filter((e): e is string => !!e))];
      const perLead = leads.some(([lead]) => new Set(f.variants.filter((v) => v.fusion!.lead === lead).map((v) => v.effort)).size > 1);
      if (perLead && efforts.length > 1) settings.push(effortSelect(efforts, f.variants[0].effort));
      settings.push({ id: "sidekick", label: "Sidekick", kind: "select", value: sidekicks[0][0], options: sidekicks.map(([value, label]) => ({ value, label })) });
      return { id: "devin:fusion", harness: "devin", name: "Fusion", nativeId: "fusion", settings };
    }
    if (f.kind === "single") {
      const v = f.variants[0];
      const carried = v.effort && parseDevinLabel(v.label).effort === v.effort;
      const name = v.effort && !carried ? `${v.label} ${EFFORT_LABELS[v.effort]}` : v.label;
      const thought = thoughtOf(v.value);
      return { id: `devin:${v.value}`, harness: "devin", name, nativeId: v.value, ...(thought ? { settings: [thought] } : {}) };
    }
    const settings: ModelSetting[] = [];
    const efforts = f.variants.map((v) => v.effort).filter((e): e is string => !!e);
    const thought = thoughtOf(baseVariant(f).value);
    if (efforts.length) settings.push(effortSelect(efforts, baseVariant(f).effort));
    else if (thought) settings.push(thought);
    if (f.variants.some((v) => v.fast)) settings.push({ ...FAST_TOGGLE, value: baseVariant(f).fast ? "true" : "false" });
    return { id: `devin:${f.key}`, harness: "devin", name: f.name, nativeId: f.key, ...(settings.length ? { settings } : {}) };
  });
}

// Whether a family chooses the effort itself (so it is not sent as an option).
export function familyOwnsEffort(families: DevinFamily[], key: string): boolean {
  const f = families.find((x) => x.key === key || x.variants.some((v) => v.value === key));
  return !!f && f.kind !== "single" && f.variants.some((v) => v.effort);
}

// The "model" option value for a catalogue entry (family key or value) and
// the chat's model settings.
export function chooseDevinModel(families: DevinFamily[], key: string, settings: Record<string, string | undefined> = {}): string {
  const f = families.find((x) => x.key === key) ?? families.find((x) => x.variants.some((v) => v.value === key));
  if (!f) return key;
  if (f.kind === "single") return f.variants[0].value;
  if (f.kind === "fusion") {
    const lead = settings.lead && f.variants.some((v) => v.fusion!.lead === settings.lead) ? settings.lead : f.variants[0].fusion!.lead;
    let pool = f.variants.filter((v) => v.fusion!.lead === lead);
    const effort = settings.effort ?? settings.reasoning;
    const withEffort = effort ? pool.filter((v) => v.effort === effort) : [];
    if (withEffort.length) pool = withEffort;
    return (pool.find((v) => v.fusion!.sidekick === settings.sidekick) ?? pool[0]).value;
  }
  const base = baseVariant(f);
  const effort = settings.effort ?? settings.reasoning ?? base.effort;
  const fast = settings.fast === undefined ? base.fast : settings.fast === "true";
  return (
    f.variants.find((v) => v.effort === effort && v.fast === fast)?.value ??
    f.variants.find((v) => v.effort === effort && !v.fast)?.value ??
    base.value
  );
}

// The allowed effort nearest to the wanted one in Devin's effort order.
export function nearestEffort(wanted: string, allowed: string[]): string | undefined {
  if (allowed.includes(wanted)) return wanted;
  const at = DEVIN_EFFORTS.indexOf(devinEffort(wanted) as never);
  if (at < 0) return allowed[0];
  let best: string | undefined;
  let distance = Infinity;
  for (const a of allowed) {
    const i = DEVIN_EFFORTS.indexOf(devinEffort(a) as never);
    if (i < 0) continue;
    const d = Math.abs(i - at);
    if (d < distance) {
      distance = d;
      best = a;
    }
  }
  return best ?? allowed[0];
}
