// The live status of each machine: one shared poller per machine sends
// "environment.describe" every 15 seconds, backing off after failures, and
// says "orvex:remote-machine-status" when the status changes.

import { remoteRequest } from "./machines";

export type MachineStatus = "unknown" | "connected" | "not-connected";

export const MACHINE_STATUS_CHANGED = "orvex:remote-machine-status";

/** The names of the agents a host may offer; a describe naming any other is refused. */
export const SUPPORTED_PROVIDERS = ["codex", "claude", "cursor", "grok", "opencode", "pi", "omp", "fx", "hermes", "cline", "devin"] as const;
export const INCOMPATIBLE_HOST = "This machine is running an incompatible Orvex Host";

export interface HostDescription {
  protocolVersion: 1;
  environmentId: string;
  providers: string[];
  [key: string]: unknown;
}

/** A describe reply this program can work with, or the incompatible-host error. */
export function checkDescription(reply: unknown): HostDescription {
  const r = reply as Record<string, unknown> | null;
  const ok =
    typeof r === "object" && r !== null &&
    r.protocolVersion === 1 &&
    typeof r.environmentId === "string" && r.environmentId !== "" &&
    Array.isArray(r.providers) &&
    r.providers.every((p) => (SUPPORTED_PROVIDERS as readonly unknown[]).includes(p));
  if (!ok) throw new Error(INCOMPATIBLE_HOST);
  return r as HostDescription;
}

export function describeMachine(machineId: string): Promise<HostDescription> {
  return remoteRequest(machineId, "environment.describe", { supportedProviders: [...SUPPORTED_PROVIDERS] }).then(checkDescription);
}

/** Seconds until the next round: `steady` after a success, else 6, 12, 24, then 30. */
export function backoffSeconds(failures: number, steady: number): number {
  return failures === 0 ? steady : Math.min(30, 3 * 2 ** failures);
}

interface Poller {
  users: number;
  failures: number;
  status: MachineStatus;
  timer: ReturnType<typeof setTimeout> | null;
  stopped: boolean;
}

const pollers = new Map<string, Poller>();
const lastStatus = new Map<string, MachineStatus>();

export function machineStatus(machineId: string): MachineStatus {
  return lastStatus.get(machineId) ?? "unknown";
}

function setStatus(machineId: string, poller: Poller, status: MachineStatus): void {
  poller.status = status;
  publishMachineStatus(machineId, status);
}

/** A machine's status as another poller of it (a session pane) found it. */
export function publishMachineStatus(machineId: string, status: MachineStatus): void {
  const poller = pollers.get(machineId);
  if (poller) poller.status = status;
  if (lastStatus.get(machineId) === status) return;
  lastStatus.set(machineId, status);
  window.dispatchEvent(new CustomEvent(MACHINE_STATUS_CHANGED, { detail: { machineId, status } }));
}

async function round(machineId: string, poller: Poller): Promise<void> {
  let ok = false;
  try {
    await describeMachine(machineId);
    ok = true;
  } catch {
    ok = false;
  }
  if (poller.stopped) return;
  poller.failures = ok ? 0 : Math.min(4, poller.failures + 1);
  setStatus(machineId, poller, ok ? "connected" : "not-connected");
  poller.timer = setTimeout(() => void round(machineId, poller), backoffSeconds(poller.failures, 15) * 1000);
}

/** Starts (or joins) the machine's poller; the returned function leaves it. */
export function watchMachineStatus(machineId: string): () => void {
  let poller = pollers.get(machineId);
  if (!poller) {
    poller = { users: 0, failures: 0, status: machineStatus(machineId), timer: null, stopped: false };
    pollers.set(machineId, poller);
    void round(machineId, poller);
  }
  poller.users += 1;
  const own = poller;
  let left = false;
  return () => {
    if (left) return;
    left = true;
    own.users -= 1;
    if (own.users > 0) return;
    own.stopped = true;
    if (own.timer) clearTimeout(own.timer);
    if (pollers.get(machineId) === own) pollers.delete(machineId);
  };
}

/** Whether a poller runs for the machine (for the views that show it). */
export function isWatched(machineId: string): boolean {
  return pollers.has(machineId);
}
