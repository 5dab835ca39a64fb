// What the page offers WebDriver automation of the pickers: a chat picker
// and board cards drawn over the workspace from given items, so the views
// can be checked in the real webview before a feature places them. Loaded
// only into a page that automation controls.
import { createElement } from "react";
import { createRoot, type Root } from "react-dom/client";
import { BoardCard } from "../BoardCard";
import { ChatPicker } from "../ChatPicker";
import type { BoardCardRecord, PickerItem } from "../pickerState";

let root: Root | null = null;

export interface PickerAutomation {
  mount(items: PickerItem[], cards: BoardCardRecord[]): void;
  unmount(): void;
  picked(): string[];
}

export function exposePickersToAutomation(): void {
  const picked: string[] = [];
  const automation: PickerAutomation = {
    mount(items, cards) {
      let host = document.getElementById("picker-automation");
      if (!host) {
        host = document.createElement("div");
        host.id = "picker-automation";
        host.className = "picker-automation body-glass";
        document.body.appendChild(host);
      }
      root?.unmount();
      root = createRoot(host);
      const now = Date.now();
      root.render(
        createElement("div", { style: { display: "flex", gap: 16, height: "100%" } }, [
          createElement("div", { key: "picker", style: { width: 360, display: "flex", flexDirection: "column" } }, createElement(ChatPicker, { items, label: "Chats", placeholder: "Search chats", emptyLabel: "No chats yet", limit: 50, onPick: (id: string) => picked.push(id) })),
          createElement(
            "div",
            { key: "cards", style: { width: 280, display: "flex", flexDirection: "column", gap: 8 } },
            cards.map((card, i) =>
              createElement(BoardCard, {
                key: card.sessionId,
                card,
                lane: i === 0 ? "draft" : "in_progress",
                now,
                tag: i === 0 ? { label: "Draft", tone: "draft" } : { label: "Working…", tone: "working" },
                onOpen: () => picked.push(card.sessionId),
                onStart: () => undefined,
                onEdit: () => undefined,
                onDelete: () => undefined,
                onRemove: () => undefined,
              }),
            ),
          ),
        ]),
      );
    },
    unmount() {
      root?.unmount();
      root = null;
      document.getElementById("picker-automation")?.remove();
    },
    picked: () => [...picked],
  };
  (window as unknown as { __orvexPickers?: PickerAutomation }).__orvexPickers = automation;
}
