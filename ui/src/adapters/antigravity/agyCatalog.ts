// The Antigravity CLI's model list ("agy models") as catalogue entries, with
// effort variants of one model folded into a Reasoning setting.
import type { ModelRecord, ModelSetting } from "../../harness/modelRegistry";
import { stripEscapes } from "../acp/acpPresentation";

export const AGY_HINT = "Install the official agy CLI, sign in once by running agy in a terminal, then Recheck Antigravity CLI in Providers.";
const EFFORTS = ["low", "medium", "high"] as const;
const capital = (t: string) => t.charAt(0).toUpperCase() + t.slice(1);

export function parseAgyModels(output: string): ModelRecord[] {
  const rows: { slug: string; name: string }[] = [];
  const seen = new Set<string>();
  for (const raw of stripEscapes(output).split(/\r?\n/)) {
    const line = raw.trim();
    const m = /^(\S+)(?:\t+|\s{2,})(.+)$/.exec(line);
    if (!m) continue;
    const [slug, name] = [m[1], m[2].trim()];
    if (["model", "slug", "name"].includes(slug.toLowerCase()) || seen.has(slug)) continue;
    seen.add(slug);
    rows.push({ slug, name });
  }
  const variants = new Map<string, { effort: string; name: string }[]>();
  for (const r of rows) {
    const v = /^(.*)-(low|medium|high)$/.exec(r.slug);
    if (v) variants.set(v[1], [...(variants.get(v[1]) ?? []), { effort: v[2], name: r.name }]);
  }
  const out: ModelRecord[] = [];
  const done = new Set<string>();
  for (const r of rows) {
    const v = /^(.*)-(low|medium|high)$/.exec(r.slug);
    const group = v ? variants.get(v[1]) : undefined;
    if (!v || !group || group.length < 2) {
      out.push({ id: `antigravity-cli:${r.slug}`, harness: "antigravity-cli", name: r.name, nativeId: r.slug });
      continue;
    }
    if (done.has(v[1])) continue;
    done.add(v[1]);
    const efforts = EFFORTS.filter((e) => group.some((g) => g.effort === e));
    const value = efforts.includes("high") ? "high" : efforts[efforts.length - 1];
    const setting: ModelSetting = { id: "effort", label: "Reasoning", kind: "select", value, options: efforts.map((e) => ({ value: e, label: capital(e) })) };
    const name = (group.find((g) => g.effort === value)?.name ?? r.name).replace(/\s*\((low|medium|high)\)\s*$/i, "");
    out.push({ id: `antigravity-cli:${v[1]}-${value}`, harness: "antigravity-cli", name, nativeId: `${v[1]}-${value}`, settings: [setting] });
  }
  if (!out.length) throw new Error(`Antigravity CLI returned no recognizable model list. ${AGY_HINT}`);
  return out;
}
