// One window owns a live orvo chat. Every window of the program shares the
// page storage, so the owner is written there as a lease the owning window
// renews while it holds the chat; another window that opens the chat shows it
// from the store, writes nothing of it and reads it again each time the owner
// has saved it. A window takes a chat over once its owner let it go or
// stopped renewing (it was closed or is gone).

import { bridgeWindowLabel } from "../bridge/core";

export const ORVO_CHAT_OWNER_PREFIX = "orvex.orvoChatOwner.";
export const ORVO_CHAT_SAVED_PREFIX = "orvex.orvoChatSaved.";
/** A lease not renewed for this long is free. */
export const ORVO_CHAT_LEASE_MS = 15_000;
const RENEW_MS = 5_000;

export const ORVO_CHAT_ELSEWHERE = "This Orvo's chat is open in another Orvex window. Continue there, or close it there first.";

interface Lease {
  window: string;
  at: number;
}

const owned = new Set<string>();
let renewTimer: ReturnType<typeof setInterval> | null = null;
let unloadHooked = false;

function readLease(id: string): Lease | null {
  try {
    const raw = localStorage.getItem(ORVO_CHAT_OWNER_PREFIX + id);
    const value = raw ? (JSON.parse(raw) as unknown) : null;
    if (!value || typeof value !== "object") return null;
    const v = value as Record<string, unknown>;
    return typeof v.window === "string" && typeof v.at === "number" ? { window: v.window, at: v.at } : null;
  } catch {
    return null;
  }
}

function writeLease(id: string, lease: Lease | null): void {
  try {
    if (lease) localStorage.setItem(ORVO_CHAT_OWNER_PREFIX + id, JSON.stringify(lease));
    else localStorage.removeItem(ORVO_CHAT_OWNER_PREFIX + id);
  } catch {
    // Storage that refuses leaves every window its own copy, as before.
  }
}

/** The window that owns the chat now; null when none does. */
export function orvoChatOwner(id: string, now = Date.now()): string | null {
  const lease = readLease(id);
  return lease && now - lease.at < ORVO_CHAT_LEASE_MS ? lease.window : null;
}

function renewOwned(): void {
  const me = bridgeWindowLabel();
  const now = Date.now();
  for (const id of [...owned]) {
    if (orvoChatOwner(id, now) !== me) owned.delete(id);
    else writeLease(id, { window: me, at: now });
  }
  if (!owned.size && renewTimer) {
    clearInterval(renewTimer);
    renewTimer = null;
  }
}

/** Makes this window the chat's owner when no other window owns it; true when this window owns it. */
export function claimOrvoChat(id: string, now = Date.now()): boolean {
  const me = bridgeWindowLabel();
  const owner = orvoChatOwner(id, now);
  if (owner !== null && owner !== me) return false;
  writeLease(id, { window: me, at: now });
  owned.add(id);
  renewTimer ??= setInterval(renewOwned, RENEW_MS);
  if (!unloadHooked && typeof window !== "undefined") {
    unloadHooked = true;
    window.addEventListener("pagehide", releaseAllOrvoChats);
  }
  return true;
}

/** Whether this window may write the chat or start its turns: it owns it, or takes it now that no other window does. */
export const mayWorkInOrvoChat = (id: string): boolean => claimOrvoChat(id);

/** Lets the chat go when this window owns it. */
export function releaseOrvoChat(id: string): void {
  if (orvoChatOwner(id) === bridgeWindowLabel()) writeLease(id, null);
  owned.delete(id);
}

export function releaseAllOrvoChats(): void {
  for (const id of [...owned]) releaseOrvoChat(id);
}

/** Tells the other windows that the chat's stored copy changed. */
export function announceOrvoChatSaved(id: string): void {
  try {
    localStorage.setItem(ORVO_CHAT_SAVED_PREFIX + id, `${bridgeWindowLabel()} ${Date.now()}`);
  } catch {
    // no announcement: the others read the store when they next open the chat
  }
}

/** Hears another window's save of an orvo chat. */
export function onOrvoChatSavedElsewhere(listener: (id: string) => void): () => void {
  if (typeof window === "undefined") return () => undefined;
  const handler = (e: StorageEvent) => {
    if (e.key?.startsWith(ORVO_CHAT_SAVED_PREFIX) && e.newValue) listener(e.key.slice(ORVO_CHAT_SAVED_PREFIX.length));
  };
  window.addEventListener("storage", handler);
  return () => window.removeEventListener("storage", handler);
}

/** Forgets every lease of this window (tests). */
export function resetOrvoChatOwnersForTests(): void {
  owned.clear();
  if (renewTimer) clearInterval(renewTimer);
  renewTimer = null;
}
