// The provider accounts the front end knows: the local names of each isolated
// sign-in, and which account each project uses. The core keeps one
// configuration folder per account; this list lives in the window's local
// storage and is shared with the other windows through its storage events.

import { useSyncExternalStore } from "react";
import { pathKey } from "../lib/paths";

export interface ProviderAccount {
  id: string;
  provider: string;
  label: string;
  isDefault: boolean;
}

export const ACCOUNTS_KEY = "orvex.providerAccounts.v1";
export const SELECTIONS_KEY = "orvex.providerAccountSelections.v1";
export const ACCOUNTS_CHANGED_EVENT = "orvex-provider-accounts-changed";
export const DEFAULT_ACCOUNT_ID = "default";
export const DEFAULT_ACCOUNT_LABEL = "Default account";
export const ACCOUNT_LABEL_MAX = 48;

/** Providers listed with accounts, in this order. */
export const ACCOUNT_PROVIDERS = ["claude", "codex", "devin"] as const;
/** Providers with account profiles: more than the default account. */
export const PROFILE_PROVIDERS = ["claude", "codex"] as const;

export const hasProfiles = (provider: string): boolean => (PROFILE_PROVIDERS as readonly string[]).includes(provider);
export const isValidAccountId = (id: unknown): id is string => typeof id === "string" && /^[A-Za-z0-9_-]{1,80}$/.test(id);

/** Whitespace runs become one blank, trimmed, at most 48 characters. */
export function cleanAccountLabel(label: unknown): string {
  if (typeof label !== "string") return "";
  return label.replace(/\s+/g, " ").trim().slice(0, ACCOUNT_LABEL_MAX).trim();
}

type Stored = Record<string, { id: string; provider: string; label: string }[]>;
type Selections = Record<string, Record<string, string>>;

function readObject(key: string): Record<string, unknown> {
  try {
    const raw = localStorage.getItem(key);
    const value = raw ? JSON.parse(raw) : {};
    return value && typeof value === "object" && !Array.isArray(value) ? value : {};
  } catch {
    return {};
  }
}

function storedEntries(provider: string): { id: string; label: string }[] {
  const list = readObject(ACCOUNTS_KEY)[provider];
  if (!Array.isArray(list)) return [];
  return list.flatMap((e) => (e && typeof e === "object" && isValidAccountId(e.id) ? [{ id: e.id as string, label: cleanAccountLabel(e.label) }] : []));
}

function readSelections(): Selections {
  const out: Selections = {};
  for (const [project, value] of Object.entries(readObject(SELECTIONS_KEY))) {
    if (!value || typeof value !== "object" || Array.isArray(value)) continue;
    const picks: Record<string, string> = {};
    for (const [provider, id] of Object.entries(value as Record<string, unknown>)) if (isValidAccountId(id)) picks[provider] = id;
    out[project] = picks;
  }
  return out;
}

let version = 0;
function signal(): void {
  version++;
  window.dispatchEvent(new CustomEvent(ACCOUNTS_CHANGED_EVENT));
}

function write(key: string, value: unknown): void {
  try {
    localStorage.setItem(key, JSON.stringify(value));
  } catch {
    // A full or refused storage keeps the previous list.
  }
}

function writeAccounts(lists: Record<string, ProviderAccount[]>): void {
  const out: Stored = {};
  for (const [provider, accounts] of Object.entries(lists)) {
    const kept = accounts
      .filter((a) => cleanAccountLabel(a.label) && !(a.id === DEFAULT_ACCOUNT_ID && cleanAccountLabel(a.label) === DEFAULT_ACCOUNT_LABEL))
      .map((a) => ({ id: a.id, provider, label: cleanAccountLabel(a.label) }));
    if (kept.length) out[provider] = kept;
  }
  write(ACCOUNTS_KEY, out);
}

/** The project's key in the selections: its path key, "~" without a path. */
export const projectAccountKey = (project: string | null | undefined): string => (project ? pathKey(project) || "~" : "~");

/** The default account first, then each valid stored account (profiles only). */
export function providerAccounts(provider: string): ProviderAccount[] {
  const entries = storedEntries(provider);
  const own = entries.find((e) => e.id === DEFAULT_ACCOUNT_ID && e.label);
  const out: ProviderAccount[] = [{ id: DEFAULT_ACCOUNT_ID, provider, label: own?.label ?? DEFAULT_ACCOUNT_LABEL, isDefault: true }];
  if (!hasProfiles(provider)) return out;
  const seen = new Set([DEFAULT_ACCOUNT_ID]);
  for (const e of entries) {
    if (!e.label || seen.has(e.id)) continue;
    seen.add(e.id);
    out.push({ id: e.id, provider, label: e.label, isDefault: false });
  }
  return out;
}

function allLists(): Record<string, ProviderAccount[]> {
  return Object.fromEntries(ACCOUNT_PROVIDERS.map((p) => [p, providerAccounts(p)]));
}

function uuid(): string {
  return typeof crypto !== "undefined" && crypto.randomUUID ? crypto.randomUUID() : `${Date.now().toString(16)}-${Math.random().toString(16).slice(2)}`;
}

/** A new account, not stored yet: the cleaned name, or "Account {n}". */
export function newProviderAccount(provider: string, label: string): ProviderAccount {
  const clean = cleanAccountLabel(label);
  return { id: `account-${uuid()}`, provider, label: clean || `Account ${providerAccounts(provider).length + 1}`, isDefault: false };
}

/** Stores (replaces or appends) an account; false when refused. */
export function saveProviderAccount(account: Pick<ProviderAccount, "id" | "provider" | "label">): boolean {
  const label = cleanAccountLabel(account.label);
  if (account.id === DEFAULT_ACCOUNT_ID || !isValidAccountId(account.id) || !hasProfiles(account.provider) || !label) return false;
  const lists = allLists();
  const list = lists[account.provider];
  const next = { id: account.id, provider: account.provider, label, isDefault: false };
  const at = list.findIndex((a) => a.id === account.id);
  if (at >= 0) list[at] = next;
  else list.push(next);
  writeAccounts(lists);
  signal();
  return true;
}

export function renameProviderAccount(provider: string, id: string, label: string): ProviderAccount | null {
  const clean = cleanAccountLabel(label);
  if (!isValidAccountId(id) || !clean) return null;
  const lists = allLists();
  const list = lists[provider];
  const at = list?.findIndex((a) => a.id === id) ?? -1;
  if (at < 0) return null;
  list[at] = { ...list[at], label: clean };
  writeAccounts(lists);
  signal();
  return list[at];
}

/** Forgets an account and every project's choice of it; never the default account. */
export function removeProviderAccount(provider: string, id: string): boolean {
  if (id === DEFAULT_ACCOUNT_ID || !isValidAccountId(id)) return false;
  const lists = allLists();
  const list = lists[provider];
  if (!list?.some((a) => a.id === id)) return false;
  lists[provider] = list.filter((a) => a.id !== id);
  const selections = readSelections();
  for (const [project, picks] of Object.entries(selections)) {
    if (picks[provider] === id) delete picks[provider];
    if (!Object.keys(picks).length) delete selections[project];
  }
  writeAccounts(lists);
  write(SELECTIONS_KEY, selections);
  signal();
  return true;
}

export function providerAccountExists(provider: string, id: string): boolean {
  return providerAccounts(provider).some((a) => a.id === id);
}

export function selectedProviderAccount(provider: string, project: string | null | undefined): string {
  const id = readSelections()[projectAccountKey(project)]?.[provider];
  return id && providerAccountExists(provider, id) ? id : DEFAULT_ACCOUNT_ID;
}

export function selectProviderAccount(provider: string, project: string | null | undefined, id: string): void {
  if (!providerAccountExists(provider, id)) return;
  const selections = readSelections();
  const key = projectAccountKey(project);
  selections[key] = { ...selections[key], [provider]: id };
  write(SELECTIONS_KEY, selections);
  signal();
}

export function providerAccountLabel(provider: string, id: string | null | undefined): string {
  return providerAccounts(provider).find((a) => a.id === (id || DEFAULT_ACCOUNT_ID))?.label ?? DEFAULT_ACCOUNT_LABEL;
}

export function subscribeProviderAccounts(listener: () => void): () => void {
  const onStorage = (e: StorageEvent) => {
    if (e.key !== ACCOUNTS_KEY && e.key !== SELECTIONS_KEY) return;
    version++;
    listener();
  };
  window.addEventListener(ACCOUNTS_CHANGED_EVENT, listener);
  window.addEventListener("storage", onStorage);
  return () => {
    window.removeEventListener(ACCOUNTS_CHANGED_EVENT, listener);
    window.removeEventListener("storage", onStorage);
  };
}

/** Re-renders on every change of the accounts or selections, here or in another window. */
export function useProviderAccountsVersion(): number {
  return useSyncExternalStore(subscribeProviderAccounts, () => version);
}

/**
 * Labels that repeat within one provider's entries get " (n)", their
 * occurrence number (the second one 2).
 */
export function numberedLabels<A extends { provider: string; label: string }>(entries: A[]): (A & { shownLabel: string })[] {
  const seen = new Map<string, number>();
  return entries.map((e) => {
    const key = `${e.provider}\u0000${e.label}`;
    const n = (seen.get(key) ?? 0) + 1;
    seen.set(key, n);
    return { ...e, shownLabel: n > 1 ? `${e.label} (${n})` : e.label };
  });
}
