import { act, renderHook, waitFor } from "@testing-library/react";
import { beforeEach, describe, expect, it } from "vitest";
import { FakeBridge } from "../harness/testing/fakeBridge";
import { registerHarnessAdapter } from "../harness/client";
import type { HarnessAdapter } from "../harness/types";
import { markAvailabilityChecked, setHarnessAvailability } from "../harness/modelRegistry";
import { prefs } from "../lib/preferences";
import { IMPROVE_MEMORY_KEY, readImproveMemory, saveImproveMemory, type ImproveMemory } from "../aiHelper";
import { usePromptImprover } from "./promptImprover";

const FOLDER = "/work/app";
const DRAFT = "please fix the login page so it stops flashing on load";
const SENT = { rewrite: "Fix the login.", sent: "Fix the login page.", at: 100 };

// A reply that learns a term and a rule the project already counts.
const REPLY = [
  "<prompt>Fix the login page so it no longer flashes while loading.</prompt>",
  "<learned>",
  "term: QC = quick composer",
  "rule: never commit opencode.json",
  "</learned>",
].join("\n");

const stored = () => JSON.parse(window.localStorage.getItem(IMPROVE_MEMORY_KEY) ?? "{}") as ImproveMemory;

/** Claude answers helper prompts; each reply waits until the test releases it. */
let release: (reply: string) => void;
let asked: Promise<void>;

beforeEach(() => {
  window.localStorage.clear();
  new FakeBridge().install();
  prefs.aiHelper.save({ mode: "custom", primary: { provider: "claude" } } as never);
  setHarnessAvailability({ claude: true });
  markAvailabilityChecked(Date.now());
  let called!: () => void;
  asked = new Promise((r) => (called = r));
  registerHarnessAdapter({
    id: "claude",
    runHelperPrompt: () =>
      new Promise<string>((r) => {
        release = r;
        called();
      }),
  } as unknown as HarnessAdapter);
  saveImproveMemory({
    profile: "",
    projects: { [FOLDER]: { name: "app", glossary: "API = the core's bridge", rules: [{ text: "never commit opencode.json", count: 3 }] } },
    samples: [SENT],
    accepted: 0,
    edited: 0,
  });
});

describe("a rewrite's learning joins what was saved while it ran", () => {
  it.each<[string, (m: ImproveMemory) => ImproveMemory, (m: ImproveMemory, offer: unknown) => void]>([
    [
      '"Not now" on the rule offer',
      (m) => ({ ...m, projects: { [FOLDER]: { ...m.projects[FOLDER], rules: [{ text: "never commit opencode.json", count: 3, snoozedUntil: 6 }] } } }),
      (m, offer) => {
        expect(m.projects[FOLDER].rules).toEqual([{ text: "never commit opencode.json", count: 4, snoozedUntil: 6 }]);
        // Snoozed until six requests: not offered again at once.
        expect(offer).toBeNull();
      },
    ],
    [
      '"Never" on the rule offer',
      (m) => ({ ...m, projects: { [FOLDER]: { ...m.projects[FOLDER], rules: [{ text: "never commit opencode.json", count: 3, state: "never" }] } } }),
      (m, offer) => {
        expect(m.projects[FOLDER].rules).toEqual([{ text: "never commit opencode.json", count: 4, state: "never" }]);
        expect(offer).toBeNull();
      },
    ],
    [
      "a glossary edited in Settings",
      (m) => ({ ...m, projects: { [FOLDER]: { ...m.projects[FOLDER], glossary: "ORV-12 = a ticket ID" } } }),
      (m) => expect(m.projects[FOLDER].glossary).toBe("ORV-12 = a ticket ID\nQC = quick composer"),
    ],
    [
      "another composer's improver",
      (m) => ({
        ...m,
        profile: "- Short numbered lists",
        projects: { ...m.projects, "/work/other": { name: "other", glossary: "X = y", rules: [] } },
        samples: [...m.samples, { rewrite: "Add tests.", sent: "Add two tests.", at: 200 }],
        accepted: m.accepted + 1,
      }),
      (m) => {
        expect(m.profile).toBe("- Short numbered lists");
        expect(m.projects["/work/other"]).toEqual({ name: "other", glossary: "X = y", rules: [] });
        // The sample sent with the request is used up; the one added meanwhile waits for the next.
        expect(m.samples).toEqual([{ rewrite: "Add tests.", sent: "Add two tests.", at: 200 }]);
        expect(m.accepted).toBe(1);
      },
    ],
  ])("%s", async (_name, meanwhile, check) => {
    let text = DRAFT;
    const { result, rerender } = renderHook(() =>
      usePromptImprover({ available: true, scope: "chat:1", text, folder: FOLDER, harness: "claude", turns: [], setText: (t) => (text = t) }),
    );
    act(() => result.current.trigger());
    await asked;
    // Saved while the helper is still writing its reply.
    saveImproveMemory(meanwhile(readImproveMemory()));
    await act(async () => release(REPLY));
    await waitFor(() => expect(result.current.view.kind).toBe("applied"));
    rerender();
    expect(text).toBe("Fix the login page so it no longer flashes while loading.");
    const memory = stored();
    check(memory, result.current.rule);
    // This reply's own learning is there too.
    expect(memory.projects[FOLDER].glossary).toContain("QC = quick composer");
    expect(memory.projects[FOLDER].rules[0].count).toBe(4);
  });

  it("with nothing saved meanwhile, a rule asked for often enough is offered", async () => {
    const { result } = renderHook(() =>
      usePromptImprover({ available: true, scope: "chat:1", text: DRAFT, folder: FOLDER, harness: "claude", turns: [], setText: () => {} }),
    );
    act(() => result.current.trigger());
    await asked;
    await act(async () => release(REPLY));
    await waitFor(() => expect(result.current.view.kind).toBe("applied"));
    expect(result.current.rule).toEqual({ kind: "offer", rule: { text: "never commit opencode.json", count: 4 } });
    expect(stored().samples).toEqual([]);
  });
});
