// The "!" picker's list: the saved prompts, loaded at the first "!" typed
// and again whenever the store announces a change, ranked for the query.

import { cachedPrompts, listPrompts, onPromptsChanged, PROMPT_TRIGGER, rankPrompts, type SavedPrompt } from "./savedPrompts";
import type { TriggerSource } from "./triggerPicker";

export const promptSource: TriggerSource<SavedPrompt, SavedPrompt> = {
  trigger: PROMPT_TRIGGER,
  cached: cachedPrompts,
  load: listPrompts,
  subscribe: onPromptsChanged,
  rank: (items, query) => rankPrompts(items, query),
  isEmpty: (items) => items.length === 0,
  failure: "Could not load prompts for !:",
};
