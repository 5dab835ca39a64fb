// What the page offers WebDriver automation of the migration page: the page
// drawn over the workspace with a host that keeps every hand-over instead of
// opening the sessions, so a check can read what an import gave the
// workspace. Loaded only into a page that automation controls.
import { createElement } from "react";
import { createRoot, type Root } from "react-dom/client";
import type { SettingsHostData } from "../../settings";
import type { Session } from "../../workspace";
import { MigrationPage } from "../views/MigrationPage";

export interface HandOver {
  titles: string[];
  harnesses: string[];
  /** The first block's text of each session (the imported history's banner). */
  firstTexts: string[];
  /** The texts of each session's user blocks. */
  userTexts: string[][];
}

export interface MigrationAutomation {
  mount(): void;
  unmount(): void;
  handOvers(): HandOver[];
}

let root: Root | null = null;
const HOST_ID = "migration-automation";

export function exposeMigrationToAutomation(): void {
  const handOvers: HandOver[] = [];
  const host: SettingsHostData = {
    cwd: "",
    recents: [],
    sessions: [],
    onOpenSession: () => undefined,
    onArchiveSession: () => undefined,
    onDeleteSession: () => undefined,
    onOpenWhatsNew: () => undefined,
    onImportSessions(sessions) {
      const list = sessions as Session[];
      handOvers.push({
        titles: list.map((s) => s.title),
        harnesses: list.map((s) => s.harness),
        firstTexts: list.map((s) => s.blocks[0]?.text ?? ""),
        userTexts: list.map((s) => s.blocks.filter((b) => b.role === "user").map((b) => b.text)),
      });
    },
  };
  const automation: MigrationAutomation = {
    mount() {
      let el = document.getElementById(HOST_ID);
      if (!el) {
        el = document.createElement("div");
        el.id = HOST_ID;
        el.className = "settings-view body-glass";
        Object.assign(el.style, { position: "fixed", inset: "40px 120px", zIndex: "60", overflow: "auto", padding: "20px", borderRadius: "10px" });
        document.body.appendChild(el);
      }
      root?.unmount();
      root = createRoot(el);
      root.render(createElement(MigrationPage, { host, header: null }));
    },
    unmount() {
      root?.unmount();
      root = null;
      document.getElementById(HOST_ID)?.remove();
    },
    handOvers: () => handOvers.map((h) => ({ ...h })),
  };
  (window as unknown as { __orvexMigration: MigrationAutomation }).__orvexMigration = automation;
}
