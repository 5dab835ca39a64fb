// The machines this computer is connected to and the one request that reaches
// them: every call of the remote feature goes to the core as `remote_machines`,
// `remote_connect`, `remote_disconnect` or `remote_request`. The machine list is
// cached for the page; listeners of "orvex:remote-machines" reload it.

import { invoke } from "../bridge/core";

export interface SshTarget {
  target: string;
  port?: number | null;
  remotePort?: number | null;
}

export interface RemoteMachine {
  id: string;
  name: string;
  endpoint: string;
  environmentId: string;
  ssh?: SshTarget | null;
}

export const MACHINES_CHANGED = "orvex:remote-machines";

let machines: RemoteMachine[] = [];
let loaded = false;
let loading: Promise<RemoteMachine[]> | null = null;

export function remoteRequest<T = unknown>(machineId: string, method: string, params: Record<string, unknown> = {}): Promise<T> {
  return invoke<T>("remote_request", { machineId, method, params });
}

export function cachedMachines(): { machines: RemoteMachine[]; loaded: boolean } {
  return { machines, loaded };
}

function isMachine(value: unknown): value is RemoteMachine {
  if (typeof value !== "object" || value === null) return false;
  const m = value as Record<string, unknown>;
  return typeof m.id === "string" && typeof m.name === "string" && typeof m.endpoint === "string" && typeof m.environmentId === "string";
}

/** Reads the list from the core; a failed read keeps the cached list and marks it loaded. */
export function loadMachines(): Promise<RemoteMachine[]> {
  if (loading) return loading;
  loading = invoke<unknown>("remote_machines")
    .then((answer) => {
      if (Array.isArray(answer)) machines = answer.filter(isMachine);
      return machines;
    })
    .catch(() => machines)
    .finally(() => {
      loaded = true;
      loading = null;
    });
  return loading;
}

function changed(): void {
  window.dispatchEvent(new CustomEvent(MACHINES_CHANGED));
}

export async function addMachine(name: string, url: string, token: string): Promise<RemoteMachine> {
  const machine = await invoke<RemoteMachine>("remote_connect", { name, url, token });
  machines = [...machines.filter((m) => m.id !== machine.id), machine];
  loaded = true;
  changed();
  return machine;
}

export async function removeMachine(id: string): Promise<void> {
  await invoke("remote_disconnect", { machineId: id });
  machines = machines.filter((m) => m.id !== id);
  changed();
}

/** The cached machine of an environment; the list is read once first when it never was. */
export async function machineForEnvironment(environmentId: string): Promise<RemoteMachine | null> {
  const cached = machines.find((m) => m.environmentId === environmentId);
  if (cached || loaded) return cached ?? null;
  await loadMachines();
  return machines.find((m) => m.environmentId === environmentId) ?? null;
}

/** Lets tests start from an empty cache. */
export function forgetMachines(): void {
  machines = [];
  loaded = false;
  loading = null;
}
