// The usage area of a chat pane's footer: one control per provider the
// workspace shows (or every account of the account-capable ones), the Pi
// meter for a Pi chat, and the refresh-all button.

import { useCallback, useEffect, useLayoutEffect, useRef, useState, useSyncExternalStore, type ReactNode } from "react";
import { harnessLabel } from "../../harness/types";
import { Popover } from "../../lib/popover";
import { prefs } from "../../lib/preferences";
import { shownInPicker } from "../../models";
import {
  harnessAvailabilityVersion,
  harnessAvailable,
  subscribeHarnessAvailability,
} from "../../harness/modelRegistry";
import {
  ACCOUNT_PROVIDERS,
  hasProfiles,
  numberedLabels,
  providerAccountExists,
  providerAccounts,
  selectedProviderAccount,
  selectProviderAccount,
  useProviderAccountsVersion,
  type ProviderAccount,
} from "../accounts";
import { addProviderAccount, reconnectProviderAccount } from "../accountActions";
import { consumeCodexReset } from "../fetchers";
import { meterBars } from "../meters";
import { fetchPiUsage, PI_PROVIDERS, piUsageProvider } from "../piMeter";
import { errorUsage, idleUsage, unavailableUsage, type UsageSnapshot } from "../snapshot";
import { cachedUsage, CLOCK_TICK_MS, fetchUsage, REFRESH_GAP_MS, REFRESH_PERIOD_MS, STALE_AFTER_MS, storeUsage, useUsageCache, useUsageRefreshLoop, usageKey, usageStatus } from "../store";
import { ProviderMark, RefreshAllButton, StatusDot, usePreferenceValue } from "./meterParts";
import { UsageControl, type UsageControlProps } from "./UsageControl";
import { sleep } from "../../lib/sleep";

/** Asks the workspace to open the Providers page of the settings; `detail.anchor` names a section to scroll to. */
export const OPEN_PROVIDER_SETTINGS_EVENT = "orvex:open-provider-settings";
const openProviderAccounts = () => window.dispatchEvent(new CustomEvent(OPEN_PROVIDER_SETTINGS_EVENT, { detail: { anchor: "provider-accounts" } }));

/** The providers a footer can show, in order. */
const FOOTER_PROVIDERS = ["claude", "codex", "antigravity-cli", "opencode", "command-code", "devin"];
const PRESENTATION: Record<string, { label: string; sourceLabel?: string }> = {
  "antigravity-cli": { label: "Antigravity CLI", sourceLabel: "Quota and credits from the CLI’s saved account" },
  opencode: { label: "OpenCode Go" },
};

export interface FooterSession {
  id: string;
  harness: string;
  model?: string;
  cwd: string;
  providerAccountId?: string;
}

export interface UsageFooterProps {
  session: FooterSession;
  variant?: UsageControlProps["variant"];
  /** Without the account picker no account switching or all-accounts row. */
  accountPicker?: boolean;
}

/** The providers shown: available and not hidden from the model picker. */
function useShownProviders(): string[] {
  useSyncExternalStore(subscribeHarnessAvailability, harnessAvailabilityVersion);
  return FOOTER_PROVIDERS.filter((h) => harnessAvailable(h) && shownInPicker(h));
}

function useClock(): number {
  const [now, setNow] = useState(Date.now());
  useEffect(() => {
    const t = setInterval(() => setNow(Date.now()), CLOCK_TICK_MS);
    return () => clearInterval(t);
  }, []);
  return now;
}

export function UsageFooter({ session, variant, accountPicker = true }: UsageFooterProps) {
  if (session.harness === "pi") return <PiMeter modelId={session.model} variant={variant} />;
  return <ProviderUsageArea session={session} variant={variant} accountPicker={accountPicker} />;
}

function ProviderUsageArea({ session, variant, accountPicker }: Required<Pick<UsageFooterProps, "accountPicker">> & UsageFooterProps) {
  useProviderAccountsVersion();
  const shown = useShownProviders();
  const cache = useUsageCache();
  const now = useClock();
  const remaining = usePreferenceValue(prefs.showRemainingUsage);
  const inlineLeft = usePreferenceValue(prefs.remainingQuota);
  const allAccounts = usePreferenceValue(prefs.allAccountsUsage) && accountPicker;
  const [busy, setBusy] = useState(false);
  const refreshAll = useRef<Promise<void> | null>(null);

  /** The account a provider's control reads: the chat's own, else the project's choice. */
  const accountFor = (provider: string): { id: string; removed: boolean } => {
    if (session.harness === provider && session.providerAccountId) {
      const id = session.providerAccountId;
      return { id, removed: !providerAccountExists(provider, id) };
    }
    return { id: selectedProviderAccount(provider, session.cwd), removed: false };
  };
  const singles = shown.filter((p) => !(allAccounts && (ACCOUNT_PROVIDERS as readonly string[]).includes(p)));
  const entries = allAccounts ? allAccountEntries(shown, session) : [];
  const targets = [
    ...singles.map((p) => ({ provider: p, accountId: p === "claude" || p === "codex" || p === "devin" ? accountFor(p).id : "default" })),
    ...entries.map((e) => ({ provider: e.provider, accountId: e.id })),
  ];
  const signature = targets.map((t) => `${t.provider}:${t.accountId}`).join("|");
  useEffect(() => {
    for (const t of targets) if (!cache[usageKey(t.provider, t.accountId)]) void fetchUsage(t.provider, t.accountId);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [signature]);
  useUsageRefreshLoop(targets);

  // Actions wait for a running refresh-all to end and mark the area busy.
  const guarded = useCallback(async <T,>(work: () => Promise<T>): Promise<T> => {
    if (refreshAll.current) await refreshAll.current;
    setBusy(true);
    try {
      return await work();
    } finally {
      setBusy(false);
    }
  }, []);
  const onRefreshAll = () => {
    if (refreshAll.current) return;
    setBusy(true);
    refreshAll.current = (async () => {
      for (const t of targets.filter((x) => !entries.some((e) => e.provider === x.provider && e.id === x.accountId))) await fetchUsage(t.provider, t.accountId, true);
      for (let i = 0; i < entries.length; i++) {
        if (i) await sleep(REFRESH_GAP_MS);
        await fetchUsage(entries[i].provider, entries[i].id, true);
      }
    })().finally(() => {
      refreshAll.current = null;
      setBusy(false);
    });
  };

  const controlFor = (provider: string) => {
    const label = PRESENTATION[provider]?.label ?? harnessLabel(provider);
    const presentation = { harness: provider, ...PRESENTATION[provider], label };
    const common = { now, remaining, inlineLeft, variant, presentation, inUse: session.harness === provider, onRefresh: () => void fetchUsage(provider, "default", true) };
    if (provider === "claude" || provider === "codex" || provider === "devin") {
      const { id, removed } = accountFor(provider);
      const reading = removed ? unavailableUsage(provider, "This conversation uses a removed account") : (cache[usageKey(provider, id)] ?? idleUsage(provider));
      const accounts = providerAccounts(provider);
      const reconnect = () => guarded(() => reconnectProviderAccount(provider, id));
      if (provider === "devin") return <UsageControl key={provider} {...common} reading={reading} onReconnect={reconnect} onRefresh={() => void fetchUsage(provider, id, true)} />;
      return (
        <UsageControl
          key={provider}
          {...common}
          reading={reading}
          project={session.cwd}
          accounts={accounts}
          selectedAccountId={id}
          onRefresh={() => void fetchUsage(provider, id, true)}
          onSelect={accountPicker ? (accountId) => selectProviderAccount(provider, session.cwd, accountId) : undefined}
          onAdd={addFor(provider)}
          onManageAccounts={openProviderAccounts}
          onReconnect={reconnect}
          onConsumeReset={provider === "codex" ? (creditId) => guarded(() => spendCodexReset(creditId, id)) : undefined}
        />
      );
    }
    const reading = cache[usageKey(provider)] ?? idleUsage(provider);
    if ((provider === "opencode" || provider === "command-code") && reading.status === "unavailable") return null;
    return <UsageControl key={provider} {...common} reading={reading} />;
  };

  function addFor(provider: string) {
    if (!accountPicker || !hasProfiles(provider)) return undefined;
    return (name: string) =>
      guarded(async () => {
        const added = await addProviderAccount(provider, name);
        selectProviderAccount(provider, session.cwd, added.id);
        return added;
      });
  }

  const controls = singles.filter((p) => p !== "antigravity-cli").map(controlFor);
  const agy = shown.includes("antigravity-cli") ? controlFor("antigravity-cli") : null;
  const empty = !controls.some(Boolean) && !agy && !entries.length;
  return (
    <div className="usage-area" data-usage-area={session.id} data-all-accounts-mode={allAccounts || undefined} data-busy={busy || undefined}>
      {allAccounts && (
        <AllAccountsRow
          entries={entries}
          session={session}
          now={now}
          remaining={remaining}
          inlineLeft={inlineLeft}
          variant={variant}
          trailing={agy}
          onSelect={accountPicker ? (provider, accountId) => selectProviderAccount(provider, session.cwd, accountId) : undefined}
          addFor={addFor}
        />
      )}
      {controls}
      {!allAccounts && agy}
      {empty ? (
        <span className="usage-muted">{allAccounts ? "No provider accounts to show" : ""}</span>
      ) : (
        <RefreshAllButton label="Refresh usage" busy={busy || Object.values(cache).some((r) => r.status === "fetching")} onClick={onRefreshAll} />
      )}
    </div>
  );
}

async function spendCodexReset(creditId: string | undefined, accountId: string) {
  try {
    const outcome = await consumeCodexReset(creditId, accountId);
    await fetchUsage("codex", accountId, true);
    return outcome;
  } catch (error) {
    const message = error instanceof Error && error.message ? error.message : "Could not use Codex reset";
    storeUsage("codex", accountId, errorUsage("codex", message, cachedUsage("codex", accountId)));
    throw error;
  }
}

interface AccountEntry extends ProviderAccount {
  shownLabel: string;
}

/** Every account of the account-capable providers shown, the chat's own first within its provider. */
function allAccountEntries(shown: string[], session: FooterSession): AccountEntry[] {
  const list: AccountEntry[] = [];
  for (const provider of ACCOUNT_PROVIDERS) {
    if (!shown.includes(provider)) continue;
    const own = session.harness === provider ? (session.providerAccountId ?? selectedProviderAccount(provider, session.cwd)) : null;
    list.push(...numberedLabels(providerAccounts(provider)).sort((a, b) => Number(b.id === own) - Number(a.id === own)));
  }
  return list;
}

const ENTRY_WIDTH = 180;

/** How many entries fit the measured width: all, or the ones before a "+N" button. */
export function visibleEntryCount(width: number | null, entries: { provider: string }[], trailing: boolean): number {
  if (width === null) return Math.min(3, entries.length);
  const providers = new Set(entries.map((e) => e.provider)).size;
  const base = 36 + 13 * Math.max(0, providers - 1) + (trailing ? 260 : 0);
  if (base + entries.length * ENTRY_WIDTH <= width) return entries.length;
  return Math.min(entries.length, Math.max(1, Math.floor((width - base - 44) / ENTRY_WIDTH)));
}

function AllAccountsRow({ entries, session, now, remaining, inlineLeft, variant, trailing, onSelect, addFor }: {
  entries: AccountEntry[];
  session: FooterSession;
  now: number;
  remaining: boolean;
  inlineLeft: boolean;
  variant?: UsageControlProps["variant"];
  /** The Antigravity control, which ends the row and has its room kept in the budget. */
  trailing: ReactNode;
  /** Picks the account the project's next chats of that provider use. */
  onSelect?(provider: string, accountId: string): void;
  addFor(provider: string): UsageControlProps["onAdd"];
}) {
  const row = useRef<HTMLDivElement>(null);
  const more = useRef<HTMLButtonElement>(null);
  const [width, setWidth] = useState<number | null>(null);
  const [open, setOpen] = useState(false);
  const cache = useUsageCache();
  // The row takes the room the footer leaves it (see usage.css), so its own
  // width is what the entries have to fit in, however many it shows now.
  useLayoutEffect(() => {
    const el = row.current;
    if (!el) return;
    const measure = () => setWidth(el.getBoundingClientRect().width || null);
    measure();
    const observer = new ResizeObserver(measure);
    observer.observe(el);
    return () => observer.disconnect();
  }, []);
  // Entries not read yet are fetched one after another, 750 ms apart.
  const signature = entries.map((e) => `${e.provider}:${e.id}`).join("|");
  useEffect(() => {
    let live = true;
    void (async () => {
      let first = true;
      for (const e of entries) {
        if (!live) return;
        const r = cache[usageKey(e.provider, e.id)];
        if (r && r.status !== "idle" && Date.now() - r.updatedAt < STALE_AFTER_MS) continue;
        if (!first) await sleep(REFRESH_GAP_MS);
        first = false;
        if (live) await fetchUsage(e.provider, e.id);
      }
    })();
    return () => {
      live = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [signature]);
  const count = visibleEntryCount(width, entries, !!trailing);
  const own = (e: AccountEntry) => session.harness === e.provider && e.id === (session.providerAccountId ?? selectedProviderAccount(e.provider, session.cwd));
  const reading = (e: AccountEntry) => cache[usageKey(e.provider, e.id)] ?? idleUsage(e.provider);
  return (
    <div ref={row} className="usage-all-accounts" data-all-accounts>
      {entries.slice(0, count).map((e, i) => (
        <span key={`${e.provider}:${e.id}`} className="usage-entry" data-divider={(i > 0 && entries[i - 1].provider !== e.provider) || undefined}>
          <UsageControl
            reading={reading(e)}
            now={now}
            remaining={remaining}
            inlineLeft={inlineLeft}
            variant={variant}
            inlineMode="shortest"
            accountLabel={e.shownLabel}
            inUse={own(e)}
            presentation={{ harness: e.provider, label: harnessLabel(e.provider) }}
            project={session.cwd}
            accounts={providerAccounts(e.provider)}
            selectedAccountId={e.id}
            onSelect={onSelect && ((accountId) => onSelect(e.provider, accountId))}
            onAdd={addFor(e.provider)}
            onManageAccounts={openProviderAccounts}
            onRefresh={() => void fetchUsage(e.provider, e.id, true)}
          />
        </span>
      ))}
      {count < entries.length && (
        <>
          <button ref={more} type="button" className="usage-control" data-more-accounts onClick={() => setOpen(!open)}>
            +{entries.length - count}
          </button>
          {open && (
            <Popover anchor={more} side="top" align="end" width={300} maxHeight={460} onDismiss={() => setOpen(false)} className="usage-popover" aria-label="More accounts">
              <div className="usage-popover-body usage-panel">
                <strong>More accounts</strong>
                {entries.slice(count).map((e) => (
                  <div key={`${e.provider}:${e.id}`} className="usage-account">
                    <span className="usage-account-head">
                      <ProviderMark harness={e.provider} />
                      <span className="usage-muted">{harnessLabel(e.provider)}</span>
                      <span className="usage-account-label">{e.shownLabel}</span>
                      <StatusDot status={usageStatus(reading(e), now)} />
                    </span>
                    {meterBars(reading(e), remaining).map((b) => (
                      <span key={b.slot} className="usage-track thin">
                        <span className="usage-fill" data-tone={b.tone} style={{ width: `${b.fill}%` }} />
                      </span>
                    ))}
                  </div>
                ))}
              </div>
            </Popover>
          )}
        </>
      )}
      {trailing}
    </div>
  );
}

const PI_PERIOD_MS = REFRESH_PERIOD_MS;
const PI_MIN_GAP_MS = 300_000;

/** A Pi chat's meter: its own reading, for the subscriptions Pi reports. */
export function PiMeter({ modelId, variant }: { modelId?: string; variant?: UsageControlProps["variant"] }) {
  const which = piUsageProvider(modelId);
  const provider = "provider" in which ? which.provider : null;
  const [reading, setReading] = useState<UsageSnapshot | null>(null);
  const last = useRef(0);
  const running = useRef(false);
  const now = useClock();
  const remaining = usePreferenceValue(prefs.showRemainingUsage);
  const inlineLeft = usePreferenceValue(prefs.remainingQuota);
  const fetchNow = useCallback(
    async (force: boolean) => {
      if (!provider) return;
      if (!force && (running.current || document.visibilityState === "hidden" || Date.now() - last.current < PI_MIN_GAP_MS)) return;
      running.current = true;
      last.current = Date.now();
      setReading((r) => ({ ...(r ?? idleUsage(PI_PROVIDERS[provider].usage)), status: "fetching" }));
      try {
        setReading(await fetchPiUsage(provider));
      } finally {
        running.current = false;
      }
    },
    [provider],
  );
  useEffect(() => {
    if (!provider) return;
    last.current = 0;
    void fetchNow(false);
    const t = setInterval(() => void fetchNow(false), PI_PERIOD_MS);
    const onFocus = () => void fetchNow(false);
    window.addEventListener("focus", onFocus);
    document.addEventListener("visibilitychange", onFocus);
    return () => {
      clearInterval(t);
      window.removeEventListener("focus", onFocus);
      document.removeEventListener("visibilitychange", onFocus);
    };
  }, [provider, fetchNow]);
  if (!provider)
    return (
      <div className="usage-area" data-pi-meter>
        <span className="usage-control" data-variant={variant ?? "footer"} title={"reason" in which ? which.reason : undefined}>
          pi · Usage unavailable
        </span>
      </div>
    );
  return (
    <div className="usage-area" data-pi-meter>
      <UsageControl
        reading={reading ?? idleUsage(PI_PROVIDERS[provider].usage)}
        now={now}
        remaining={remaining}
        inlineLeft={inlineLeft}
        variant={variant}
        presentation={{ harness: "pi", label: PI_PROVIDERS[provider].label, sourceLabel: "Pi's saved OAuth account" }}
      />
      <RefreshAllButton label="Refresh Pi usage" busy={reading?.status === "fetching"} onClick={() => void fetchNow(true)} />
    </div>
  );
}
