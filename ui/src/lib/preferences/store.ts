// Guarded access to the webview's local storage and the encodings every
// preference shares. Reads always answer and never throw; failed writes are
// dropped silently. Nothing is cached: every read goes to the store, so the
// next read in any window sees the last write of any window.

export type Unsubscribe = () => void;

function storage(): Storage | null {
  try {
    return typeof window === "undefined" ? null : window.localStorage;
  } catch {
    return null;
  }
}

export function readRaw(key: string): string | null {
  try {
    return storage()?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

export function writeRaw(key: string, value: string): void {
  try {
    storage()?.setItem(key, value);
  } catch {
    // a full or blocked store drops the write
  }
}

export function removeRaw(key: string): void {
  try {
    storage()?.removeItem(key);
  } catch {
    // as above
  }
}

/** Raises a window event, with the written value as detail when given. */
export function announce(event: string, detail?: unknown): void {
  if (typeof window === "undefined") return;
  window.dispatchEvent(
    arguments.length > 1 ? new CustomEvent(event, { detail }) : new CustomEvent(event),
  );
}

/** Calls the listener on storage changes of these keys made by other windows (or a clear). */
export function onStorageChange(keys: readonly string[], listener: () => void): Unsubscribe {
  if (typeof window === "undefined") return () => {};
  const handler = (event: StorageEvent) => {
    if (event.key === null || keys.includes(event.key)) listener();
  };
  window.addEventListener("storage", handler);
  return () => window.removeEventListener("storage", handler);
}

export function onWindowEvent(event: string, listener: (event: Event) => void): Unsubscribe {
  if (typeof window === "undefined") return () => {};
  window.addEventListener(event, listener);
  return () => window.removeEventListener(event, listener);
}

export function clamp(value: number, min: number, max: number): number {
  return Math.min(max, Math.max(min, value));
}

// ---- codecs ---------------------------------------------------------------

export function decodeBoolean(raw: string | null, fallback: boolean): boolean {
  if (raw === null) return fallback;
  return raw === "1" || raw === "true";
}

export function encodeBoolean(value: boolean): string {
  return value ? "1" : "0";
}

export interface NumberRange {
  min: number;
  max: number;
  /** Rounds to this step (1 for integers); undefined keeps the value as it is. */
  step?: number;
}

export function roundToStep(value: number, step: number | undefined): number {
  if (!step) return value;
  const rounded = Math.round(value / step) * step;
  // keep decimal steps free of binary noise (0.30000000000000004)
  return step < 1 ? Number(rounded.toFixed(String(step).split(".")[1]?.length ?? 0)) : rounded;
}

export function normaliseNumber(value: number, range: NumberRange): number {
  return roundToStep(clamp(roundToStep(value, range.step), range.min, range.max), range.step);
}

export function decodeNumber(raw: string | null, fallback: number, range: NumberRange): number {
  if (raw === null) return fallback;
  const value = Number(raw);
  if (!Number.isFinite(value)) return fallback;
  return normaliseNumber(value, range);
}

export function decodeChoice<T extends string>(raw: string | null, values: readonly T[], fallback: T): T {
  return raw !== null && (values as readonly string[]).includes(raw) ? (raw as T) : fallback;
}

export function decodeJson(raw: string | null): unknown {
  if (raw === null) return undefined;
  try {
    return JSON.parse(raw);
  } catch {
    return undefined;
  }
}
