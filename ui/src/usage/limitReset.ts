// A usage limit reported without its reset time: for Claude and Codex chats
// the account's usage is read once per limit, and the latest reset among its
// windows that are full becomes the limit's reset time, so the notice can say
// when it lifts and "Resume at reset" has a moment to wait for.

import { whileSessionHostBound, type SessionHost } from "../workspace";
import type { Session } from "../workspace";
import { latestBlockingReset, type UsageSnapshot } from "./snapshot";
import { fetchUsage } from "./store";

const READ_PROVIDERS = new Set(["claude", "codex"]);

export type UsageRead = (provider: string, accountId: string) => Promise<UsageSnapshot>;

const freshRead: UsageRead = (provider, accountId) => fetchUsage(provider, accountId, true);

const wantsReset = (s: Session) => !!s.usageLimit && typeof s.usageLimit.resetsAt !== "number" && READ_PROVIDERS.has(s.harness);

/** Reads the reset time of each new limit that lacks one; returns the function that stops. */
export function watchLimitResets(host: SessionHost, read: UsageRead = freshRead): () => void {
  // The sessions read for the limit they hold: read again only once that limit went away and another came.
  const readFor = new Set<string>();
  let stopped = false;
  const check = () => {
    const live = new Set<string>();
    for (const s of host.sessions()) {
      if (!wantsReset(s)) continue;
      live.add(s.id);
      if (readFor.has(s.id)) continue;
      readFor.add(s.id);
      void read(s.harness, s.providerAccountId || "default").then(
        (usage) => {
          const resetsAt = latestBlockingReset(usage);
          if (stopped || resetsAt === null) return;
          host.updateSession(s.id, (x) => (x.usageLimit && wantsReset(x) ? { ...x, usageLimit: { ...x.usageLimit, resetsAt } } : x));
        },
        () => undefined,
      );
    }
    for (const id of [...readFor]) if (!live.has(id)) readFor.delete(id);
  };
  check();
  const off = host.subscribe(check);
  return () => {
    stopped = true;
    off();
  };
}

/** Watches the window's session list while one is bound. */
export const installLimitResets = (): (() => void) => whileSessionHostBound((host) => watchLimitResets(host));
