// What a conversation watch sends: the turns that changed since the phone's
// copy, and for a turn the phone already has, the edits that turn its copy
// into the new one when they are shorter than the turn itself.

export type JsonValue = null | boolean | number | string | JsonValue[] | { [key: string]: JsonValue };
export type JsonPath = (string | number)[];

export type JsonEdit =
  | { path: JsonPath; from: number; append: string }
  | { path: JsonPath; remove: true }
  | { path: JsonPath; value: JsonValue };

const isObject = (v: unknown): v is { [key: string]: JsonValue } => !!v && typeof v === "object" && !Array.isArray(v);
const isSimple = (v: unknown) => v === null || typeof v !== "object";

/** The edits that turn `before` into `after`; string lengths in UTF-16 units. */
export function mobileJsonEdits(before: JsonValue, after: JsonValue, path: JsonPath = []): JsonEdit[] {
  if (isSimple(before) && isSimple(after) && before === after) return [];
  if (typeof before === "string" && typeof after === "string" && after.startsWith(before))
    return [{ path, from: before.length, append: after.slice(before.length) }];
  if (Array.isArray(before) && Array.isArray(after)) {
    const out: JsonEdit[] = [];
    after.forEach((item, i) => {
      if (i < before.length) out.push(...mobileJsonEdits(before[i], item, [...path, i]));
      else out.push({ path: [...path, i], value: item });
    });
    for (let i = before.length - 1; i >= after.length; i--) out.push({ path: [...path, i], remove: true });
    return out;
  }
  if (isObject(before) && isObject(after)) {
    const out: JsonEdit[] = [];
    for (const key of Object.keys(before)) if (!(key in after)) out.push({ path: [...path, key], remove: true });
    for (const [key, value] of Object.entries(after)) {
      if (key in before) out.push(...mobileJsonEdits(before[key], value, [...path, key]));
      else out.push({ path: [...path, key], value });
    }
    return out;
  }
  return [{ path, value: after }];
}

export interface WatchTurn {
  id: string;
  items: JsonValue[];
  [key: string]: JsonValue;
}

export interface WatchView {
  busy: boolean;
  older: boolean;
  turns: WatchTurn[];
  question: JsonValue;
  usageLimit: JsonValue;
  queue: JsonValue;
}

/** What the phone already has of a watched conversation. */
export interface WatchBaseline {
  busy: boolean | null;
  older: boolean | null;
  question: string | null;
  usageLimit: string | null;
  queue: string | null;
  order: string[];
  turns: Map<string, string>;
}

export const emptyBaseline = (): WatchBaseline => ({ busy: null, older: null, question: null, usageLimit: null, queue: null, order: [], turns: new Map() });

export function baselineOf(view: WatchView): WatchBaseline {
  return {
    busy: view.busy,
    older: view.older,
    question: JSON.stringify(view.question ?? null),
    usageLimit: JSON.stringify(view.usageLimit ?? null),
    queue: JSON.stringify(view.queue ?? null),
    order: view.turns.map((t) => t.id),
    turns: new Map(view.turns.map((t) => [t.id, JSON.stringify(t)])),
  };
}

/** The update for the phone, or null when nothing changed. */
export function mobileWatchUpdate(baseline: WatchBaseline, view: WatchView, incremental: boolean): Record<string, JsonValue> | null {
  const next = baselineOf(view);
  const changed = view.turns.filter((t) => baseline.turns.get(t.id) !== next.turns.get(t.id));
  const same =
    baseline.busy === view.busy &&
    baseline.older === view.older &&
    baseline.question === next.question &&
    baseline.usageLimit === next.usageLimit &&
    baseline.queue === next.queue &&
    baseline.order.length === next.order.length &&
    baseline.order.every((id, i) => id === next.order[i]);
  if (same && changed.length === 0) return null;
  const turns: JsonValue[] = [];
  const patches: JsonValue[] = [];
  for (const turn of changed) {
    const old = baseline.turns.get(turn.id);
    if (incremental && old !== undefined) {
      const patch = { id: turn.id, edits: mobileJsonEdits(JSON.parse(old) as JsonValue, turn as JsonValue) as unknown as JsonValue };
      if (JSON.stringify(patch).length < (next.turns.get(turn.id) ?? "").length) {
        patches.push(patch);
        continue;
      }
    }
    turns.push(turn as JsonValue);
  }
  const update: Record<string, JsonValue> = { busy: view.busy, older: view.older, order: next.order, turns };
  if (patches.length) update.patches = patches;
  if (baseline.usageLimit !== next.usageLimit) update.usageLimit = view.usageLimit ?? null;
  if (baseline.question !== next.question) update.question = view.question ?? null;
  if (baseline.queue !== next.queue) update.queue = view.queue ?? null;
  return update;
}
