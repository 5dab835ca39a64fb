// The command path the user chose per agent tool, and the paths the core
// reported as in force.
import { invoke } from "../bridge/core";
import { decodeJson, readRaw, removeRaw, writeRaw } from "../lib/preferences/store";

const STORE_KEY = "orvex.providerBinaryPaths.v1";
const LEGACY_PREFIX = "orvex.customBinary.";
const LEGACY_HARNESSES = [
  "claude", "codex", "cursor", "grok", "opencode", "pi", "omp", "fx", "antigravity-cli", "cline", "hermes", "command-code",
];

let runtime: Record<string, string> = {};

function readObject(): Record<string, string> {
  const out: Record<string, string> = {};
  const parsed = decodeJson(readRaw(STORE_KEY));
  if (parsed && typeof parsed === "object" && !Array.isArray(parsed)) {
    for (const [k, v] of Object.entries(parsed)) if (typeof v === "string") out[k] = v;
  }
  return out;
}

function writeObject(paths: Record<string, string>): boolean {
  const text = JSON.stringify(paths);
  writeRaw(STORE_KEY, text);
  return readRaw(STORE_KEY) === text;
}

// Moves the older single entries into the object once.
function migrate(paths: Record<string, string>): Record<string, string> {
  let moved = false;
  for (const h of LEGACY_HARNESSES) {
    const old = readRaw(LEGACY_PREFIX + h);
    if (old === null) continue;
    if (!(h in paths) && old.trim()) paths[h] = old;
    moved = true;
  }
  if (moved && writeObject(paths)) for (const h of LEGACY_HARNESSES) removeRaw(LEGACY_PREFIX + h);
  return paths;
}

export function storedBinaryPaths(): Record<string, string> {
  return migrate(readObject());
}

export function storedBinaryPath(harness: string): string | undefined {
  const v = storedBinaryPaths()[harness];
  return v && v.trim() ? v : undefined;
}

export function runtimeBinaryPath(harness: string): string | undefined {
  return runtime[harness] || undefined;
}

// The path handed to the core with every command of a provider.
export function providerBinaryPath(harness: string): string | undefined {
  return runtimeBinaryPath(harness) ?? storedBinaryPath(harness);
}

export function binaryPathDiffers(harness: string): boolean {
  return (storedBinaryPath(harness) ?? "") !== (runtimeBinaryPath(harness) ?? "");
}

export function setStoredBinaryPath(harness: string, path: string | null): boolean {
  const paths = storedBinaryPaths();
  if (path && path.trim()) paths[harness] = path.trim();
  else delete paths[harness];
  const ok = writeObject(paths);
  if (ok) removeRaw(LEGACY_PREFIX + harness);
  return ok;
}

export async function refreshRuntimeBinaryPaths(): Promise<void> {
  const answer = await invoke<Record<string, string>>("harness_runtime_binary_paths", { paths: storedBinaryPaths() });
  const next: Record<string, string> = {};
  if (answer && typeof answer === "object") {
    for (const [k, v] of Object.entries(answer)) if (typeof v === "string") next[k] = v;
  }
  runtime = next;
}

export function resetRuntimeBinaryPathsForTests(): void {
  runtime = {};
}
