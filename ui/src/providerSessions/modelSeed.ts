// An empty Claude chat that continues a native conversation takes over the
// model of the conversation's last turn; the choice is saved only when the
// chat stayed the same while it was saved.
import type { HistoryItem, NativeChat } from "./types";

export const SEED_ATTEMPTS = 3;

export interface ModelSeed {
  model: string;
  modelSettings: Record<string, string>;
}

export interface SeedDependencies {
  // The chat as the workspace holds it now.
  latest(chatId: string): NativeChat | undefined;
  // True when saved; false when the chat no longer exists.
  save(chat: NativeChat): Promise<boolean>;
  // Puts the saved chat into the workspace.
  apply(chat: NativeChat): void;
}

export type SeedOutcome = { status: "saved"; chat: NativeChat } | { status: "skipped" } | { status: "error"; message: string };

const mayBeSeeded = (chat: NativeChat) => chat.harness === "claude" && !chat.busy && !chat.externalTurnId && !chat.blocks.some((b) => b.role === "user");

export function pickSeedModel(chat: NativeChat, items: HistoryItem[]): ModelSeed | undefined {
  if (!mayBeSeeded(chat)) return undefined;
  for (let i = items.length - 1; i >= 0; i--) {
    const item = items[i];
    if ((item.role === "assistant" || item.role === "tool") && item.turnModel?.harness === "claude") {
      return { model: item.turnModel.id, modelSettings: { ...(chat.modelSettings ?? {}), ...(item.turnModel.settings ?? {}) } };
    }
  }
  return undefined;
}

const errorText = (e: unknown) => (e instanceof Error ? e.message : String(e));

// Saves the chat's latest state again until the state after the save is the
// one saved.
async function restoreLatest(chatId: string, deps: SeedDependencies): Promise<SeedOutcome | undefined> {
  for (let attempt = 0; attempt < SEED_ATTEMPTS; attempt++) {
    const latest = deps.latest(chatId);
    if (!latest) return { status: "skipped" };
    let saved: boolean;
    try {
      saved = await deps.save(latest);
    } catch (e) {
      return { status: "error", message: errorText(e) };
    }
    if (!saved) return { status: "error", message: "The current native chat could not be restored." };
    if (deps.latest(chatId) === latest) return undefined;
  }
  return { status: "error", message: "The current native chat kept changing while its latest state was being saved." };
}

export async function saveSeededModel(chat: NativeChat, seed: ModelSeed, deps: SeedDependencies): Promise<SeedOutcome> {
  const nativeId = chat.providerSessionId;
  const model = chat.model;
  let seedSaved = false;
  const restoreThen = async (outcome: SeedOutcome): Promise<SeedOutcome> => {
    if (!seedSaved) return outcome;
    return (await restoreLatest(chat.id, deps)) ?? outcome;
  };
  for (let attempt = 0; attempt < SEED_ATTEMPTS; attempt++) {
    const latest = deps.latest(chat.id);
    if (!latest || latest.providerSessionId !== nativeId) return { status: "skipped" };
    if (!mayBeSeeded(latest) || latest.model !== model) return restoreThen({ status: "skipped" });
    const seeded: NativeChat = { ...latest, model: seed.model, modelSettings: seed.modelSettings };
    let saved: boolean;
    try {
      saved = await deps.save(seeded);
    } catch (e) {
      return restoreThen({ status: "error", message: errorText(e) });
    }
    if (!saved) return restoreThen({ status: "error", message: "The imported Claude model choice was not saved." });
    seedSaved = true;
    if (deps.latest(chat.id) === latest) {
      deps.apply(seeded);
      return { status: "saved", chat: seeded };
    }
  }
  const restored = await restoreLatest(chat.id, deps);
  if (restored) return restored;
  return { status: "error", message: "The imported Claude model choice could not be confirmed because the native chat kept changing." };
}

// The status line the workspace shows for a failed seed.
export const seedErrorLine = (message: string) => `Could not save the imported Claude model choice: ${message}`;
