// A request to open the Providers page on one project's defaults: the
// project header's "Project settings" asks, the page takes the request when
// it mounts and follows later ones while it stays open.

import { useEffect, useSyncExternalStore } from "react";
import { currentRootActions } from "../workspace";

let request: { path: string; n: number } | null = null;
const listeners = new Set<() => void>();

const subscribe = (l: () => void) => {
  listeners.add(l);
  return () => void listeners.delete(l);
};

/** Opens Settings → Providers at its agent defaults, scoped to the project. */
export function openProjectSettings(path: string): void {
  request = { path, n: (request?.n ?? 0) + 1 };
  for (const l of [...listeners]) l();
  currentRootActions()?.views.openSettings({ section: "providers", anchor: "agent-clis" });
}

/** The requested project, once per request: the page's scope follows it. */
export function useProviderScopeRequest(apply: (path: string) => void): void {
  const pending = useSyncExternalStore(subscribe, () => request);
  useEffect(() => {
    if (!pending) return;
    request = null;
    apply(pending.path);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [pending]);
}
