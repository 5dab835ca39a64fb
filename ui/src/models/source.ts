// Where a chat's model picker takes its models from. A chat on this computer
// uses the desktop's own model lists; a view that shows a chat run elsewhere
// (a session on another machine) puts its own source around the composer,
// and the picker, the setting pills and the choices follow it.

import { createContext, useContext } from "react";
import type { ModelRecord } from "../harness/modelRegistry";
import { resolveModel } from "./resolve";

/** The name of a model that is not known yet, and what an empty list says while models load. */
export const LOADING_MODELS = "Loading models\u2026";

export interface ModelSource {
  /** The agent tools offered, in the order their tabs show. */
  harnesses: readonly string[];
  /** The models a tool offers; empty while they are not known yet. */
  models(harness: string): ModelRecord[];
  /** The record the chat's current choice stands for, with its settings. */
  resolve(harness: string, modelId: string | undefined, settings: Record<string, string>): ModelRecord;
  /** Whether the models are still being loaded. */
  loading: boolean;
  /** The chat takes another model (of another tool when the source offers one). */
  choose(harness: string, modelId: string): void;
  /** The chat's settings change. */
  setSettings(values: Record<string, string>): void;
}

export const ModelSourceContext = createContext<ModelSource | null>(null);

/** The source around this view, or null for the desktop's own model lists. */
export const useModelSource = (): ModelSource | null => useContext(ModelSourceContext);

/** The record a chat's choice stands for, from the source around the view or the desktop's lists. */
export function useChosenModel(harness: string, modelId: string | undefined, settings: Record<string, string>): ModelRecord {
  const source = useModelSource();
  return source ? source.resolve(harness, modelId, settings) : resolveModel(harness, modelId);
}
