// The rules of the "Your machines" settings block: what the set-up over SSH
// sends, how a set-up job is followed, what each machine's status line says
// and the texts of removal and connection.

import { invoke } from "../bridge/core";
import { remoteRequest, type RemoteMachine } from "./machines";
import { SUPPORTED_PROVIDERS } from "./status";

export interface SshPrompt {
  id: string;
  message: string;
  confirm: boolean;
}

export interface SshJobStatus {
  id: string;
  message: string;
  prompt?: SshPrompt | null;
  done: boolean;
  error?: string | null;
  machine?: RemoteMachine | null;
}

export const SSH_POLL_MS = 350;
export const STATUS_CHECK_MS = 10_000;
export const DEFAULT_HOST_URL = "http://127.0.0.1:3774";

export const STATUS_CONNECTED = "Connected";
export const STATUS_NO_PROVIDER = "Connected \u00b7 install a supported provider on the host";
export const STATUS_UPDATE_NEEDED = "Connected \u00b7 host update needed for Explorer and Changes";
export const STATUS_OFFLINE = "Offline \u00b7 reconnect to check access";

/** The arguments of `remote_ssh_begin`: an empty port is null, a typed one a number. */
export function sshBeginArgs(address: string, name: string, port: string): { target: string; name: string; port: number | null } {
  const typed = port.trim();
  return { target: address.trim(), name: name.trim(), port: typed === "" ? null : Number(typed) };
}

/** The second line of a machine's row: how it is reached. */
export function machineReach(machine: RemoteMachine): string {
  if (!machine.ssh) return machine.endpoint;
  return machine.ssh.port ? `SSH \u00b7 ${machine.ssh.target} \u00b7 port ${machine.ssh.port}` : `SSH \u00b7 ${machine.ssh.target}`;
}

export function validPort(port: string): boolean {
  const typed = port.trim();
  if (typed === "") return true;
  if (!/^\d+$/.test(typed)) return false;
  const n = Number(typed);
  return n >= 1 && n <= 65535;
}

export interface MachineCheck {
  text: string;
  /** Whether the host needs an update; undefined keeps the previous mark. */
  updateNeeded?: boolean;
}

/** The status line of one machine from its describe reply (or the failure of the request). */
export function machineCheck(machine: RemoteMachine, reply: unknown, failed: boolean): MachineCheck {
  const r = reply as { environmentId?: unknown; providers?: unknown; capabilities?: unknown } | null;
  if (failed || typeof r !== "object" || r === null || r.environmentId !== machine.environmentId) return { text: STATUS_OFFLINE };
  const capabilities = Array.isArray(r.capabilities) ? r.capabilities : [];
  if (!capabilities.includes("workspace.run") || !capabilities.includes("git.worktreeCreate")) return { text: STATUS_UPDATE_NEEDED, updateNeeded: true };
  if (Array.isArray(r.providers) && r.providers.length === 0) return { text: STATUS_NO_PROVIDER, updateNeeded: false };
  return { text: STATUS_CONNECTED, updateNeeded: false };
}

export async function checkMachine(machine: RemoteMachine): Promise<MachineCheck> {
  try {
    const reply = await remoteRequest(machine.id, "environment.describe", { supportedProviders: [...SUPPORTED_PROVIDERS] });
    return machineCheck(machine, reply, false);
  } catch {
    return machineCheck(machine, null, true);
  }
}

export const connectedText = (name: string, upgraded: boolean) =>
  upgraded
    ? `${name} was updated and reconnected.`
    : `${name} is connected. To work on it, click + next to Projects in the project rail and choose Open folder on a machine.`;

export const revokeFailedText = (name: string, error: string) =>
  `Could not revoke access, so ${name} was not removed: ${error}. Reconnect and try again, or remove it from this desktop only and revoke it on the host with orvex-host devices and orvex-host revoke <device-id>.`;

export const removedText = (name: string, revoked: boolean) =>
  revoked
    ? `${name} was removed and this desktop's access was revoked. The host and its sessions keep running.`
    : `${name} was removed from this desktop. The host and its sessions keep running, and it still accepts this desktop's credential.`;

export const beginSshSetup = (address: string, name: string, port: string) => invoke<string>("remote_ssh_begin", sshBeginArgs(address, name, port));
export const reconnectMachine = (machineId: string, upgrade: boolean) => invoke<string>("remote_ssh_reconnect", upgrade ? { machineId, upgrade: true } : { machineId });
export const pollSshJob = (jobId: string) => invoke<SshJobStatus>("remote_ssh_poll", { jobId });
export const answerSshPrompt = (jobId: string, promptId: string, answer: string) => invoke("remote_ssh_answer", { jobId, promptId, answer });
/** "Cancel connection": the core's refusal reaches the caller. */
export const requestSshCancel = (jobId: string) => invoke("remote_ssh_cancel", { jobId });
/** Cancels a job the view lets go of (leaving, a failed poll): errors are of no use there. */
export const cancelSshJob = (jobId: string) => requestSshCancel(jobId).catch(() => undefined);
export const revokeThisDesktop = (machineId: string) => remoteRequest(machineId, "devices.revokeSelf", {});

/** The job id the start answered, whether the answer is a text or a status record. */
export function jobIdOf(answer: unknown): string {
  if (typeof answer === "string") return answer;
  const id = (answer as { id?: unknown; jobId?: unknown } | null)?.jobId ?? (answer as { id?: unknown } | null)?.id;
  if (typeof id !== "string") throw new Error("The set-up did not start");
  return id;
}

/**
 * Follows a set-up job: polls at once and 350 ms after each unfinished answer,
 * reporting each status; a failing poll cancels the job. The returned function
 * stops following.
 */
export function followSshJob(jobId: string, on: { status(s: SshJobStatus): void; failed(message: string): void }): () => void {
  let stopped = false;
  let timer: ReturnType<typeof setTimeout> | null = null;
  const poll = async () => {
    timer = null;
    let status: SshJobStatus;
    try {
      status = await pollSshJob(jobId);
    } catch (e) {
      if (stopped) return;
      void cancelSshJob(jobId);
      on.failed(e instanceof Error ? e.message : String(e));
      return;
    }
    if (stopped) return;
    on.status(status);
    if (!status.done) timer = setTimeout(() => void poll(), SSH_POLL_MS);
  };
  void poll();
  return () => {
    stopped = true;
    if (timer) clearTimeout(timer);
  };
}
