// The Claude MCP servers a launch denies the agent: per project folder, the
// sorted names of user-scoped Claude servers that discovery reports switched
// off and that no other Claude row of the folder reports on. Kept until a
// switch in the MCP settings empties the cache.
import { invoke } from "../../bridge/core";
import { obj, str } from "../../harness/pick";

const cache = new Map<string, Promise<string[]>>();

/** The names denied to a Claude launch in the folder, from its discovered rows. */
export function deniedClaudeServerNames(rows: readonly unknown[]): string[] {
  const on = new Set<string>();
  const off = new Set<string>();
  for (const raw of rows) {
    const r = obj(raw);
    if (!r || str(r.provider) !== "claude" || !str(r.name)) continue;
    if (r.enabled !== false) on.add(str(r.name));
    else if (str(r.scope) === "user") off.add(str(r.name));
  }
  return [...off].filter((name) => !on.has(name)).sort();
}

/** The folder's denied names; a failed discovery denies nothing and is asked again next time. */
export function claudeDeniedServers(cwd: string): Promise<string[]> {
  let found = cache.get(cwd);
  if (!found) {
    found = invoke<unknown>("mcp_discover", { cwd }).then(
      (rows) => deniedClaudeServerNames(Array.isArray(rows) ? rows : []),
      () => {
        cache.delete(cwd);
        return [];
      },
    );
    cache.set(cwd, found);
  }
  return found;
}

/** Forgets every folder's list, so that the next launch asks discovery again. */
export function clearClaudeDeniedServersCache(): void {
  cache.clear();
}
