// What the page offers WebDriver automation of the chat: a transcript drawn
// over the workspace from given blocks with every footer and plan callback
// recorded, so the turn pickers and cards can be checked in the real webview
// before a host passes those callbacks. Loaded only into a page that
// automation controls.
import { createElement } from "react";
import { createRoot, type Root } from "react-dom/client";
import type { TranscriptBlock } from "../../transcript/reducer";
import { TranscriptView } from "../TranscriptView";
import { primeLinkPreview, type LinkPreview } from "../markdown/linkPreview";

let root: Root | null = null;

export interface MountOptions {
  harness?: string;
  model?: string;
  cwd?: string;
  /** The agent is running a turn (the view follows and glides). */
  busy?: boolean;
  /** The session whose stored bookmarks the view marks. */
  sessionId?: string;
  backgroundTasks?: string[];
  /** The tab is shown (default true). */
  visible?: boolean;
}

export interface ChatAutomation {
  mount(blocks: TranscriptBlock[], options?: MountOptions): void;
  unmount(): void;
  /** The callbacks the transcript made, in order: [name, ...arguments]. */
  calls(): unknown[][];
  /** A page preview as the core returns it, for an address the test machine cannot reach. */
  primeLinkPreview(url: string, preview: Omit<LinkPreview, "url">): void;
}

declare global {
  interface Window {
    __orvexChat?: ChatAutomation;
  }
}

export function exposeChatToAutomation(): void {
  const calls: unknown[][] = [];
  const record = (name: string) => (...args: unknown[]) => void calls.push([name, ...args.filter((a) => !Array.isArray(a))]);
  window.__orvexChat = {
    mount(blocks, options = {}) {
      let host = document.getElementById("chat-automation");
      if (!host) {
        host = document.createElement("div");
        host.id = "chat-automation";
        Object.assign(host.style, { position: "fixed", left: "280px", top: "60px", width: "720px", height: "620px", zIndex: "50", border: "1px solid var(--color-stroke)", borderRadius: "12px", background: "var(--color-surface, #1b1b1b)", overflow: "hidden" });
        document.body.appendChild(host);
      }
      // The same root re-renders, so a mount with more blocks is the transcript growing.
      root ??= createRoot(host);
      root.render(
        createElement(TranscriptView, {
          blocks,
          harness: options.harness ?? "claude",
          model: options.model,
          cwd: options.cwd ?? "/work/app",
          busy: !!options.busy,
          sessionId: options.sessionId,
          backgroundTasks: options.backgroundTasks,
          visible: options.visible ?? true,
          onSecondOpinion: record("secondOpinion"),
          onHandoff: record("handoff"),
          onContinue: record("continue"),
          continueEstimate: () => ({ helperReads: 8400, card: 1200 }),
          onBranch: record("branch"),
          onSidechat: record("sidechat"),
          onBookmarkTurn: record("bookmark"),
          onOpenPlan: record("openPlan"),
          onBuildPlan: record("buildPlan"),
          onApproval: record("approval"),
        }),
      );
    },
    unmount() {
      root?.unmount();
      root = null;
      document.getElementById("chat-automation")?.remove();
    },
    calls: () => calls,
    primeLinkPreview,
  };
}
