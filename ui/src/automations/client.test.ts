// The client against a stand-in of the core's automation store at the bridge:
// it keeps definitions, compares and sets the stored next run on a claim and
// skips an occurrence older than the grace period, as the core does.
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { FakeBridge } from "../harness/testing/fakeBridge";
import {
  AUTOMATIONS_CHANGED_EVENT,
  cachedAutomations,
  claimDueAutomationRuns,
  listAutomations,
  newAutomationDraft,
  operatorPrompt,
  saveAutomation,
  setAutomationEnabled,
  subscribeAutomations,
} from "./client";
import { makeAutomationTrigger, NO_TIME_TRIGGER_MS } from "./schedules";
import type { Automation, AutomationRun } from "./types";

const HOUR = 3_600_000;

function automationStore(bridge: FakeBridge) {
  const rows = new Map<string, Automation>();
  const claims: { automationId: string; expectedNextRunAt: number }[] = [];
  let runs = 0;
  const refuse = new Set<string>();
  bridge.handle("automations_list", () => [...rows.values()].map((a) => ({ ...a })));
  bridge.handle("automations_upsert", ({ automation }) => {
    const a = automation as Automation;
    if (!a.name?.trim()) throw new Error("Automation name is required.");
    if (refuse.has(a.id)) throw new Error("The next automation run must be in the future.");
    const saved = { ...a, createdAt: a.createdAt ?? 1, updatedAt: 1 };
    rows.set(a.id, saved);
    return saved;
  });
  bridge.handle("automations_claim_due", ({ automationId, expectedNextRunAt, nextRunAt, now }) => {
    const id = String(automationId);
    claims.push({ automationId: id, expectedNextRunAt: Number(expectedNextRunAt) });
    const a = rows.get(id);
    if (!a || a.nextRunAt !== expectedNextRunAt) return null;
    rows.set(id, { ...a, nextRunAt: Number(nextRunAt) });
    const late = Number(now) - Number(expectedNextRunAt) > a.missedRunGraceMinutes * 60_000;
    const run: AutomationRun = { id: `r${++runs}`, automationId: id, trigger: "schedule", scheduledFor: Number(expectedNextRunAt), createdAt: Number(now), status: late ? "skipped" : "pending" };
    return { automation: rows.get(id), run };
  });
  return { rows, claims, refuse };
}

const stored = (id: string, extra: Partial<Automation>): Automation => ({
  ...newAutomationDraft("/p", "claude", "claude:sonnet"),
  name: id,
  prompt: "go",
  id,
  nextRunAt: 0,
  createdAt: 1,
  updatedAt: 1,
  ...extra,
});

describe("the automation client", () => {
  let bridge: FakeBridge;
  let store: ReturnType<typeof automationStore>;
  beforeEach(() => {
    bridge = new FakeBridge().install();
    store = automationStore(bridge);
  });
  afterEach(() => {
    delete window.__ORVEX__;
  });

  it("saves a new draft without triggers a year ahead, and shows the store's refusal", async () => {
    const draft = newAutomationDraft("/p", "claude", "m");
    expect(draft).toMatchObject({ triggers: [], workspaceMode: "worktree", runtimeMode: "auto", missedRunGraceMinutes: 720, enabled: true });
    expect(draft.id).toBeUndefined();
    await expect(saveAutomation(draft)).rejects.toThrow("Automation name is required.");
    const now = Date.UTC(2026, 2, 6, 10);
    const saved = await saveAutomation({ ...draft, name: "n", prompt: "p" }, now);
    expect(saved.id).toMatch(/^[0-9a-f-]{36}$/);
    expect(saved.nextRunAt).toBe(now + 31_536_000_000);
    expect(NO_TIME_TRIGGER_MS).toBe(31_536_000_000);
  });

  it("lists the legacy harness in its new form and saves it back once", async () => {
    store.rows.set("old", stored("old", { harness: "antigravity", model: "antigravity:" }));
    const upserts = () => bridge.commands("automations_upsert").length;
    const [a] = await listAutomations();
    expect([a.harness, a.model]).toEqual(["antigravity-cli", "antigravity-cli:default"]);
    expect(upserts()).toBe(1);
    await listAutomations();
    expect(upserts()).toBe(1);
    expect(cachedAutomations()?.[0].harness).toBe("antigravity-cli");

    store.rows.set("kept", stored("kept", { harness: "antigravity", model: "antigravity:gemini" }));
    store.refuse.add("kept");
    for (let i = 0; i < 2; i++) expect((await listAutomations()).find((x) => x.id === "kept")?.model).toBe("antigravity-cli:gemini");
    expect(store.rows.get("kept")?.harness).toBe("antigravity");
  });

  it("claims every due occurrence in order and returns only the pending runs", async () => {
    const seven = Date.UTC(2026, 2, 6, 7);
    store.rows.set("hourly", stored("hourly", { triggers: [makeAutomationTrigger("time", "hourly")], nextRunAt: seven, missedRunGraceMinutes: 120 }));
    store.rows.set("events", stored("events", { triggers: [makeAutomationTrigger("github", "issue_opened")], nextRunAt: 1 }));
    const changed: number[] = [];
    const off = subscribeAutomations(() => changed.push(1));
    const prevTz = process.env.TZ;
    process.env.TZ = "UTC";
    try {
      const got = await claimDueAutomationRuns(seven + 5 * HOUR + 10 * 60_000);
      expect(store.claims.map((c) => (c.expectedNextRunAt - seven) / HOUR)).toEqual([0, 1, 2, 3, 4, 5]);
      expect(got.map((c) => (c.run.scheduledFor - seven) / HOUR)).toEqual([4, 5]);
      expect(changed.length).toBe(1);
    } finally {
      process.env.TZ = prevTz;
      off();
    }
  });

  it("stops an automation's walk at a refused claim or a schedule it cannot read, and goes on with the next", async () => {
    const from = Date.UTC(2026, 2, 6, 7);
    const now = from + 3 * HOUR;
    store.rows.set("broken", stored("broken", { triggers: [makeAutomationTrigger("time", "custom", { cron: "nonsense" })], nextRunAt: from }));
    store.rows.set("a", stored("a", { triggers: [makeAutomationTrigger("time", "hourly")], nextRunAt: from }));
    store.rows.set("b", stored("b", { triggers: [makeAutomationTrigger("time", "hourly")], nextRunAt: from }));
    let bClaims = 0;
    const inner = bridge["handlers"].get("automations_claim_due")!;
    bridge.handle("automations_claim_due", (args) => {
      if (args.automationId === "b" && ++bClaims === 2) return null;
      if (args.automationId === "a" && args.expectedNextRunAt === from + HOUR) throw new Error("database is locked");
      return inner(args);
    });
    const got = await claimDueAutomationRuns(now);
    expect(got.map((c) => `${c.automation.id}@${(c.run.scheduledFor - from) / HOUR}`)).toEqual(["a@0", "b@0"]);
    expect(bClaims).toBe(2);
  });

  it("enables again from now, with the legacy trigger as a real list", async () => {
    const legacy = stored("l", { triggers: undefined, scheduleKind: "daily", time: "09:00", enabled: false, nextRunAt: 5 });
    const saved = await setAutomationEnabled(legacy, true);
    expect(saved.enabled).toBe(true);
    expect(saved.triggers).toHaveLength(1);
    expect(saved.triggers![0]).toMatchObject({ id: "l:legacy", kind: "time", scheduleKind: "daily" });
    expect(saved.nextRunAt).toBeGreaterThan(Date.now());
  });

  it("hears its own changes and the core's", async () => {
    const heard: string[] = [];
    const off = subscribeAutomations(() => heard.push(cachedAutomations() === null ? "dropped" : "kept"));
    await listAutomations();
    bridge.emit(AUTOMATIONS_CHANGED_EVENT, {});
    await saveAutomation({ ...newAutomationDraft("/p", "claude", "m"), name: "n", prompt: "p" });
    off();
    bridge.emit(AUTOMATIONS_CHANGED_EVENT, {});
    expect(heard).toEqual(["dropped", "dropped"]);
  });

  it("prefixes the operator command only to plain text", () => {
    const cases: [boolean, string, string][] = [
      [true, "/operators x", "/operator /operators x"],
      [true, "  /Operator x", "  /Operator x"],
      [true, "/orvo", "/orvo"],
      [true, "fix it", "/operator fix it"],
      [false, "fix it", "fix it"],
    ];
    for (const [operatorMode, prompt, want] of cases) expect(operatorPrompt({ operatorMode }, prompt)).toBe(want);
  });
});
