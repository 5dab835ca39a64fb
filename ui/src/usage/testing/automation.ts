// What the page offers WebDriver automation of the usage store: readings
// fetched through the store's own fetchers against the real core and tools,
// and the phone's usage answers. Loaded only into a page that automation
// controls.
import { createElement } from "react";
import { createRoot, type Root } from "react-dom/client";
import { phoneAccountsUsage, phoneUsageAll } from "../phone";
import { type ContextMeterProps } from "../views/ContextDetails";
import { ContextMeter } from "../views/ContextMeter";
import { UsageLimitNotice, type UsageLimitNoticeProps } from "../views/UsageLimitNotice";
import { UsageControl, type UsageControlProps } from "../views/UsageControl";
import { PiMeter } from "../views/UsageFooter";
import "../usage.css";
import { fetchUsage, storeUsage } from "../store";
import type { UsageAccount } from "../store";
import type { UsageSnapshot } from "../snapshot";

export interface UsageAutomation {
  fetch(provider: string, account?: string, force?: boolean): Promise<UsageSnapshot>;
  // Both fetches started at once; the store's answers of each.
  fetchTwice(provider: string, account?: string): Promise<UsageSnapshot[]>;
  /** Puts a reading into the store as a fetcher would. */
  store(provider: string, account: string, reading: UsageSnapshot): void;
  phone(method: "accounts.usage" | "usage.all", params: Record<string, unknown>, accounts: UsageAccount[]): Promise<unknown>;
  /**
   * Shows one of the usage views on a panel of its own at the bottom of the
   * page; its actions are recorded in `actions`. Null removes the panel.
   */
  show(view: View | null, props?: Record<string, unknown>): void;
  actions: unknown[][];
}

type View = "limit-notice" | "context-meter" | "usage-control" | "pi-meter";

let panel: { root: Root; host: HTMLElement } | null = null;

function show(view: View | null, props: Record<string, unknown> = {}, actions: unknown[][]): void {
  if (!view) {
    panel?.root.unmount();
    panel?.host.remove();
    panel = null;
    return;
  }
  if (!panel) {
    const host = document.createElement("div");
    host.setAttribute("data-usage-automation", "");
    host.style.cssText = "position:fixed;left:24px;right:24px;bottom:24px;z-index:50;display:flex;justify-content:flex-end;";
    document.body.appendChild(host);
    panel = { root: createRoot(host), host };
  }
  // Only plain values are kept: a click handler's event would not cross to the test.
  const record = (name: string) => (...args: unknown[]) =>
    actions.push([name, ...args.filter((a) => a === null || ["string", "number", "boolean"].includes(typeof a))]);
  const element =
    view === "limit-notice"
      ? createElement(UsageLimitNotice, {
          onResume: record("resume"),
          onResumeAtReset: record("resumeAtReset"),
          onContinueOnAccount: record("continue"),
          onDismiss: record("dismiss"),
          ...(props as unknown as UsageLimitNoticeProps),
        })
      : view === "usage-control"
        ? createElement(UsageControl, { onReconnect: async () => void record("reconnect")(), ...(props as unknown as UsageControlProps), now: typeof props.now === "number" ? props.now : Date.now() })
        : view === "pi-meter"
          ? createElement(PiMeter, props as { modelId?: string })
          : createElement(ContextMeter, { onCompact: record("compact"), ...(props as unknown as ContextMeterProps) });
  panel.root.render(createElement("div", { style: { width: view === "limit-notice" ? "100%" : "auto" } }, element));
}

declare global {
  interface Window {
    __orvexUsage?: UsageAutomation;
  }
}

export function exposeUsageToAutomation(): void {
  const actions: unknown[][] = [];
  window.__orvexUsage = {
    actions,
    show: (view, props) => show(view, props, actions),
    fetch: (provider, account = "default", force = false) => fetchUsage(provider, account, force),
    store: (provider, account, reading) => storeUsage(provider, account, reading),
    fetchTwice: (provider, account = "default") => Promise.all([fetchUsage(provider, account, true), fetchUsage(provider, account)]),
    phone: async (method, params, accounts) => {
      const accountsFor = (provider: string) => accounts.filter((a) => a.provider === provider);
      try {
        return method === "accounts.usage" ? await phoneAccountsUsage(params, accountsFor) : await phoneUsageAll(params, accountsFor);
      } catch (error) {
        return { error: error instanceof Error ? error.message : String(error) };
      }
    },
  };
}
