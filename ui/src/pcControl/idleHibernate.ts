// "Hibernate when idle" in the page: one store of the core's armed flag that
// every toggle and countdown of the window reads, and the countdown's clock:
// two minutes after the last chat stopped working a notice counts down for
// 30 seconds, then the core is asked to hibernate.

import { useEffect, useState, useSyncExternalStore } from "react";
import { hasBridge, listen } from "../bridge/core";
import { call } from "../lib/bridgeCall";

export const NOTICE_AFTER_MS = 120_000;
export const HIBERNATE_AFTER_MS = 150_000;

let armed = false;
let started = false;
const listeners = new Set<() => void>();

function set(next: boolean): void {
  if (next === armed) return;
  armed = next;
  for (const l of [...listeners]) l();
}

/** Asks the core once and follows "orvex-idle-hibernate" from then on (only inside the desktop application). */
function start(): void {
  if (started || !hasBridge()) return;
  started = true;
  listen<unknown>("orvex-idle-hibernate", (payload) => set(payload === true));
  call<unknown>("idle_hibernate_get").then(
    (value) => set(value === true),
    () => undefined,
  );
}

function subscribe(l: () => void): () => void {
  start();
  listeners.add(l);
  return () => listeners.delete(l);
}

export const idleHibernateArmed = (): boolean => armed;
export const useIdleHibernateArmed = (): boolean => useSyncExternalStore(subscribe, () => armed);

/** Shows the new value at once and tells the core; a refusal puts the old value back. */
export async function setIdleHibernate(next: boolean): Promise<void> {
  const before = armed;
  set(next);
  try {
    await call("idle_hibernate_set", { armed: next });
  } catch (error) {
    console.warn("Hibernate when idle: could not change it", error);
    set(before);
  }
}

/** What the countdown shows `elapsed` ms after the window went idle: nothing, the seconds left, or the moment to hibernate. */
export function countdownStep(elapsed: number): { kind: "wait" } | { kind: "notice"; seconds: number } | { kind: "hibernate" } {
  if (elapsed >= HIBERNATE_AFTER_MS) return { kind: "hibernate" };
  if (elapsed < NOTICE_AFTER_MS) return { kind: "wait" };
  return { kind: "notice", seconds: Math.ceil((HIBERNATE_AFTER_MS - elapsed) / 1000) };
}

export const countdownText = (seconds: number): string => `No chat is working. Hibernating in ${seconds} s.`;

/**
 * The seconds the notice shows, or null while none is shown. The idle time starts
 * again whenever the flag or `busy` changes; when it runs out the core is asked
 * to hibernate (a window that was second gets "turned off", which is ignored).
 */
export function useIdleCountdown(busy: boolean): number | null {
  const on = useIdleHibernateArmed();
  const [since, setSince] = useState<number | null>(null);
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    setSince(on && !busy ? Date.now() : null);
    setNow(Date.now());
  }, [on, busy]);
  useEffect(() => {
    if (since === null) return;
    const timer = setInterval(() => setNow(Date.now()), 1000);
    return () => clearInterval(timer);
  }, [since]);
  const step = since === null ? null : countdownStep(now - since);
  useEffect(() => {
    if (step?.kind !== "hibernate") return;
    setSince(null);
    call("idle_hibernate_now").catch(() => undefined);
  }, [step?.kind]);
  return step?.kind === "notice" ? step.seconds : null;
}
