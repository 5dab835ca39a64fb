// Command Code's model list as catalogue entries: hidden models dropped,
// models every plan can use first, then by display order, grouped.
import type { ModelRecord } from "../../harness/modelRegistry";
import { obj, str, type Obj } from "../../harness/pick";

const EFFORT_LABELS: Record<string, string> = { low: "Low", medium: "Medium", high: "High", xhigh: "Extra high", max: "Max" };
const capital = (t: string) => t.charAt(0).toUpperCase() + t.slice(1);
const everyPlan = (plan: string) => !plan || plan === "individual-go";

function lock(plan: string): { reason: string } | undefined {
  if (everyPlan(plan)) return undefined;
  if (plan === "individual-provider") return { reason: "Pay per use" };
  return { reason: `Needs ${capital(plan.replace(/^individual-/, ""))} plan` };
}

export function parseCommandCodeCatalog(text: string): ModelRecord[] {
  const root = obj(JSON.parse(text)) ?? {};
  const body = obj(root.body) ?? root;
  const data = (Array.isArray(body.data) ? body.data : []).map(obj).filter((m): m is Obj => !!m && m.hidden !== true && !!str(m.id));
  const defaultId = str(obj(body.roles)?.default);
  const order = (m: Obj) => {
    const o = obj(m.display)?.order;
    return typeof o === "number" ? o : Number.POSITIVE_INFINITY;
  };
  const sorted = data
    .map((m, i) => ({ m, i }))
    .sort((a, b) => Number(!everyPlan(str(a.m.minimumPlan))) - Number(!everyPlan(str(b.m.minimumPlan))) || order(a.m) - order(b.m) || a.i - b.i)
    .map((x) => x.m);
  const groups: string[] = [];
  for (const m of sorted) {
    const g = str(obj(m.display)?.group);
    if (!groups.includes(g)) groups.push(g);
  }
  const grouped = groups.flatMap((g) => sorted.filter((m) => str(obj(m.display)?.group) === g));
  const label = (m: Obj) => str(obj(m.display)?.label) || str(m.name) || str(m.id);
  const def = data.find((m) => str(m.id) === defaultId);
  const out: ModelRecord[] = [
    { id: "command-code:default", harness: "command-code", name: def ? `Account default (${label(def)})` : "Account default", nativeId: "" },
  ];
  for (const m of grouped) {
    const group = str(obj(m.display)?.group);
    const efforts = (Array.isArray(m.reasoningEfforts) ? m.reasoningEfforts : []).filter((e): e is string => typeof e === "string" && /^[a-z]+$/.test(e));
    const rec: ModelRecord = { id: `command-code:${str(m.id)}`, harness: "command-code", name: label(m), nativeId: str(m.id) };
    if (group) rec.provider = { id: group.toLowerCase().replace(/\s+/g, "-"), name: group };
    if (efforts.length) {
      rec.settings = [{
        id: "effort", label: "Reasoning", kind: "select", value: efforts.includes("medium") ? "medium" : efforts[0],
        options: efforts.map((e) => ({ value: e, label: EFFORT_LABELS[e] ?? capital(e) })),
      }];
    }
    if (typeof m.context_length === "number") rec.contextWindow = m.context_length;
    if (obj(m.display)?.badge === "free") rec.badge = "free";
    const l = lock(str(m.minimumPlan));
    if (l) rec.locked = l;
    out.push(rec);
  }
  return out;
}
