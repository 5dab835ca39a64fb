// The shape of one preference: a read that always answers, a write that
// validates before storing and announces the change, and a subscription to
// that announcement (and, where marked, to writes made in other windows).

import {
  announce,
  decodeBoolean,
  decodeChoice,
  decodeNumber,
  encodeBoolean,
  normaliseNumber,
  onStorageChange,
  onWindowEvent,
  readRaw,
  removeRaw,
  writeRaw,
  type NumberRange,
  type Unsubscribe,
} from "./store";

export interface Preference<T> {
  readonly key: string;
  /** The window event the write raises, if any. */
  readonly event: string | null;
  /** Whether the write's event carries the written value. */
  readonly detail: boolean;
  /** Whether subscribers also hear writes made in other windows. */
  readonly storage: boolean;
  load(): T;
  save(value: T): void;
  /** Calls the listener with the freshly read value after each announced change. */
  subscribe(listener: (value: T) => void): Unsubscribe;
}

export interface PreferenceSpec<T> {
  key: string;
  read(raw: string | null): T;
  /** The text to store, null to remove the key, undefined to ignore the write. */
  write(value: T): string | null | undefined;
  /** The value announced as detail; the written value by default. */
  announced?(value: T): unknown;
  event?: string;
  detail?: boolean;
  storage?: boolean;
  /** Further keys removed whenever this preference is written. */
  clears?: readonly string[];
}

export function definePreference<T>(spec: PreferenceSpec<T>): Preference<T> {
  const event = spec.event ?? null;
  const detail = !!event && spec.detail !== false;
  const storage = !!spec.storage;
  const load = () => spec.read(readRaw(spec.key));
  return {
    key: spec.key,
    event,
    detail,
    storage,
    load,
    save(value: T) {
      const text = spec.write(value);
      if (text === undefined) return;
      if (text === null) removeRaw(spec.key);
      else writeRaw(spec.key, text);
      for (const key of spec.clears ?? []) removeRaw(key);
      if (event) {
        if (detail) announce(event, spec.announced ? spec.announced(value) : value);
        else announce(event);
      }
    },
    subscribe(listener) {
      const notify = () => listener(load());
      const stops: Unsubscribe[] = [];
      if (event) stops.push(onWindowEvent(event, notify));
      if (storage) stops.push(onStorageChange([spec.key], notify));
      return () => stops.forEach((stop) => stop());
    },
  };
}

interface Announce {
  event?: string;
  detail?: boolean;
  storage?: boolean;
}

export function boolPref(key: string, fallback: boolean, options: Announce = {}): Preference<boolean> {
  return definePreference({
    key,
    read: (raw) => decodeBoolean(raw, fallback),
    write: (value) => encodeBoolean(!!value),
    ...options,
  });
}

/** A switch that reads only "1" as on (a missing key is off). */
export function strictBoolPref(key: string, options: Announce = {}): Preference<boolean> {
  return definePreference({
    key,
    read: (raw) => raw === "1",
    write: (value) => encodeBoolean(!!value),
    ...options,
  });
}

export function numberPref(
  key: string,
  fallback: number | (() => number),
  range: NumberRange,
  options: Announce = {},
): Preference<number> {
  const fallbackValue = typeof fallback === "function" ? fallback : () => fallback;
  return definePreference({
    key,
    read: (raw) => decodeNumber(raw, fallbackValue(), range),
    write: (value) => (Number.isFinite(value) ? String(normaliseNumber(value, range)) : undefined),
    announced: (value) => normaliseNumber(value, range),
    ...options,
  });
}

export const integer = (min: number, max: number): NumberRange => ({ min, max, step: 1 });
export const real = (min: number, max: number, step?: number): NumberRange => ({ min, max, step });

export function choicePref<T extends string>(
  key: string,
  values: readonly T[],
  fallback: T,
  options: Announce & { removeDefault?: boolean; unchecked?: boolean; writeInvalidAs?: T } = {},
): Preference<T> {
  const { removeDefault, unchecked, writeInvalidAs, ...announceOptions } = options;
  const valid = (value: string): value is T => (values as readonly string[]).includes(value);
  const normal = (value: T): T => (unchecked || valid(value) ? value : (writeInvalidAs ?? fallback));
  return definePreference<T>({
    key,
    read: (raw) => decodeChoice(raw, values, fallback),
    write: (value) => {
      const stored = normal(value);
      return removeDefault && stored === fallback ? null : String(stored);
    },
    announced: normal,
    ...announceOptions,
  });
}

export function jsonPref<T>(
  key: string,
  parse: (value: unknown) => T,
  serialise: (value: T) => unknown = (value) => value,
  options: Announce = {},
): Preference<T> {
  return definePreference<T>({
    key,
    read: (raw) => {
      let value: unknown;
      if (raw !== null) {
        try {
          value = JSON.parse(raw);
        } catch {
          value = undefined;
        }
      }
      return parse(value);
    },
    write: (value) => {
      try {
        return JSON.stringify(serialise(value));
      } catch {
        return undefined;
      }
    },
    ...options,
  });
}

/** A newer on/off preference: detail event on write, also heard from other windows. */
export function booleanPreference(key: string, fallback: boolean, event: string) {
  return boolPref(key, fallback, { event, storage: true });
}

/** A newer choice preference: stored unchecked, detail event on write, heard from other windows. */
export function choicePreference<T extends string>(key: string, values: readonly T[], fallback: T, event: string) {
  return choicePref(key, values, fallback, { event, storage: true, unchecked: true });
}
