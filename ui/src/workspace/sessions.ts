// The session record as the workspace holds it, and new sessions.

import { defaultModelId } from "../harness/modelRegistry";
import type { ChatState } from "../transcript/reducer";
import { newId } from "./model/types";

export const RUNTIME_MODES = ["supervised", "auto-accept-edits", "auto", "full-access"] as const;
export type RuntimeMode = (typeof RUNTIME_MODES)[number];

export const DEFAULT_HARNESS = "claude";

export interface Session extends ChatState {
  title: string;
  runtimeMode: RuntimeMode;
  modelSettings: Record<string, string>;
  inboxAsk?: Record<string, unknown>;
  providerAccountId?: string;
  branch?: string;
  worktreeCwd?: string;
  worktreeRemoved?: boolean;
  /** Stays in the window without a tab: it answers another program's chat (the Aside side panel). */
  heldInWindow?: boolean;
  /** What the machine of a session on another machine offers, as its pane shows it (never stored). */
  remoteFeatures?: { attachments: boolean; plan: boolean; drafts: boolean };
}

export interface NewSessionOptions {
  harness?: string;
  cwd?: string;
  model?: string;
  runtimeMode?: RuntimeMode;
  modelSettings?: Record<string, string>;
  id?: string;
}

/** A new empty session: the harness's default model unless one is given. */
export function newSession(options: NewSessionOptions = {}): Session {
  const harness = options.harness ?? DEFAULT_HARNESS;
  return {
    id: options.id ?? newId(),
    harness,
    cwd: options.cwd || "~",
    model: options.model || defaultModelId(harness),
    modelSettings: { ...(options.modelSettings ?? {}) },
    runtimeMode: options.runtimeMode ?? "supervised",
    title: "",
    blocks: [],
    busy: false,
  };
}

/** A session that shows nothing yet: not busy and without a user message. */
export function isBlankSession(s: Session): boolean {
  return !s.busy && !s.blocks.some((b) => b.role === "user");
}
