// Hermes Agent's model catalogue from the models a new session offers: each
// model's provider is its id's first part ("custom:" ids take two), named by a
// "Provider:" description or the name's part before " · "; the model in use
// comes first.
import type { ModelRecord } from "../../harness/modelRegistry";
import { obj, str } from "../../harness/pick";

function providerOf(id: string, name: string, description: string): { id: string; name: string } | undefined {
  const parts = id.split(":");
  if (parts.length < 2) return undefined;
  const pid = parts[0] === "custom" && parts.length > 2 ? `${parts[0]}:${parts[1]}` : parts[0];
  const described = /^\s*Provider:\s*(.+?)\s*$/m.exec(description)?.[1];
  const fromName = name.includes(" · ") ? name.slice(0, name.indexOf(" · ")).trim() : "";
  return { id: pid, name: described || fromName || pid };
}

export function hermesSessionModels(response: unknown): { models: ModelRecord[]; currentModelId?: string } {
  const models = obj(obj(response)?.models);
  const out: ModelRecord[] = [];
  for (const raw of Array.isArray(models?.availableModels) ? models!.availableModels : []) {
    const m = obj(raw);
    const id = m ? str(m.modelId).trim() : "";
    if (!m || !id || out.some((x) => x.nativeId === id)) continue;
    const name = str(m.name).trim() || id;
    const provider = providerOf(id, name, str(m.description));
    out.push({ id: `hermes:${id}`, harness: "hermes", name, nativeId: id, ...(provider ? { provider } : {}) });
  }
  const current = str(models?.currentModelId);
  const at = out.findIndex((m) => m.nativeId === current);
  if (at > 0) out.unshift(...out.splice(at, 1));
  return { models: out, ...(at >= 0 ? { currentModelId: current } : {}) };
}
