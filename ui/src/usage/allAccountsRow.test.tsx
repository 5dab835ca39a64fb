import { act, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { setHarnessAvailability } from "../harness/modelRegistry";
import { resetHarnessClientForTests } from "../harness/client";
import { flush, useFakeBridge } from "../harness/testing/fakeBridge";
import { ACCOUNTS_KEY } from "./accounts";
import { resetUsageStoreForTests } from "./store";
import { UsageFooter } from "./views/UsageFooter";

// jsdom lays nothing out: each element reports the width a narrow chat
// column would give it. The usage area grows with whatever it holds (as a
// content-sized box does), the accounts row has the room the footer gives it.
let rowWidth = 0;
const AREA_WIDTH = 2000;
let resized: (() => void)[] = [];
const realRect = HTMLElement.prototype.getBoundingClientRect;

beforeEach(() => {
  HTMLElement.prototype.getBoundingClientRect = function (this: HTMLElement) {
    const width = this.matches("[data-all-accounts]") ? rowWidth : this.matches(".usage-area") ? AREA_WIDTH : 0;
    return { x: 0, y: 0, left: 0, top: 0, right: width, bottom: 20, width, height: 20, toJSON() {} } as DOMRect;
  };
  globalThis.ResizeObserver = class {
    constructor(private report: () => void) {}
    observe() {
      resized.push(this.report);
    }
    unobserve() {}
    disconnect() {
      resized = resized.filter((r) => r !== this.report);
    }
  } as unknown as typeof ResizeObserver;
  localStorage.setItem("orvex.allAccountsUsage", "true");
  localStorage.setItem(ACCOUNTS_KEY, JSON.stringify({ claude: [{ id: "work", provider: "claude", label: "Work" }] }));
});

let mounted: ReturnType<typeof render>[] = [];
afterEach(() => {
  for (const view of mounted) act(() => view.unmount());
  mounted = [];
  HTMLElement.prototype.getBoundingClientRect = realRect;
  resized = [];
  localStorage.clear();
  setHarnessAvailability({ claude: false, "antigravity-cli": false });
});

const fake = useFakeBridge(() => {
  resetHarnessClientForTests();
  resetUsageStoreForTests();
});

// Mounts the footer of a Claude chat with the providers given, letting the
// readings it asks for settle (the bridge knows no meter, so they fail).
async function mount(providers: string[]) {
  fake();
  let view!: ReturnType<typeof render>;
  await act(async () => {
    setHarnessAvailability(Object.fromEntries(providers.map((p) => [p, true])));
    view = render(<UsageFooter session={{ id: "chat", harness: "claude", cwd: "/work/app" }} />);
    await flush();
  });
  mounted.push(view);
  const row = () => view.container.querySelector("[data-all-accounts]")!;
  return {
    view,
    shownAccounts: () => [...row().querySelectorAll(".usage-entry .usage-control-account")].map((e) => e.textContent),
    more: () => row().querySelector("[data-more-accounts]")?.textContent ?? null,
    rowChildren: () => [...row().children].map((c) => (c.matches(".usage-entry") ? "entry" : c.matches("[data-more-accounts]") ? "more" : (c.getAttribute("data-usage-control") ?? c.tagName))),
  };
}

describe("the all-accounts row", () => {
  it("lays its entries out by its own width, not by the area that grows with them", async () => {
    // Two Claude accounts need 36 + 2 × 180 = 396 px.
    const cases: [number, string[], string | null][] = [
      [300, ["Default account"], "+1"],
      [396, ["Default account", "Work"], null],
      [180, ["Default account"], "+1"],
    ];
    for (const [width, shown, more] of cases) {
      rowWidth = width;
      const footer = await mount(["claude"]);
      expect([footer.shownAccounts(), footer.more()], `${width} px`).toEqual([shown, more]);
    }
  });

  it("folds and unfolds as the row is resized", async () => {
    rowWidth = 600;
    const footer = await mount(["claude"]);
    expect(footer.more()).toBeNull();
    for (const [width, more] of [[250, "+1"], [600, null]] as const) {
      rowWidth = width;
      await act(async () => resized.forEach((r) => r()));
      expect(footer.more(), `${width} px`).toBe(more);
    }
  });

  it("keeps the trailing Antigravity control inside the row, its room counted against the entries", async () => {
    // With Antigravity the two entries need 36 + 260 + 360 = 656 px.
    rowWidth = 600;
    const footer = await mount(["claude", "antigravity-cli"]);
    expect(footer.rowChildren()).toEqual(["entry", "more", "antigravity-cli"]);
    rowWidth = 656;
    expect((await mount(["claude", "antigravity-cli"])).rowChildren()).toEqual(["entry", "entry", "antigravity-cli"]);
  });
});
