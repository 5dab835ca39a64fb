// A CI repair started from the inbox through the window's real turn driver:
// the chat's checks, a new chat linked to the pull request, and the message
// that shows the short text while the agent receives the whole prompt.
import { registerHarnessAdapter, resetHarnessClientForTests } from "../harness/client";
import { until, useFakeBridge } from "../harness/testing/fakeBridge";
import type { TurnRequest } from "../harness/types";
import { readCiRepairs, resetCiRepairMemory } from "../github";
import { ciRepairPrompt } from "../transcript/turnPrompts";
import { answerTurnChecks } from "../turns/testing/checks";
import { bindRootActions, bindSessionHost, newSession, sessionHostOf, type RootActions, type Session } from "../workspace";
import { workspaceStoreWith } from "../workspace/testing/store";
import { toInboxItem } from "./aggregate";
import { CHAT_BUSY, CHOOSE_PROJECT_CHAT, NEEDS_PROJECT, repairSessionsFor, runCiRepair } from "./ciRepair";

const bridge = useFakeBridge(resetHarnessClientForTests);
const pr = toInboxItem("github", { kind: "pr", number: 4, title: "Speed up", url: "https://github.com/o/r/pull/4", state: "open", updatedAt: "", labels: [], assignees: [], draft: false, repo: "o/r" }, "/w/a");
const prompt = ciRepairPrompt({ repo: "o/r", number: 4, headOid: "a".repeat(40), evidence: [{ name: "unit", workflow: "CI", url: null }] });

let unbind: (() => void)[] = [];
function windowWith(sessions: Session[]) {
  const store = workspaceStoreWith(sessions, "/w/a");
  const host = sessionHostOf(store);
  const root = {
    store,
    sessions: { showNewSession: (s: Session) => store.set((st) => ({ sessions: [...st.sessions, s] })) },
    tabs: { activateTab: () => undefined },
  } as unknown as RootActions;
  unbind = [bindSessionHost(host), bindRootActions(root)];
  return host;
}

beforeEach(() => {
  answerTurnChecks(bridge());
  localStorage.clear();
  resetCiRepairMemory();
});
afterEach(() => unbind.forEach((u) => u()));

describe("a CI repair from the inbox", () => {
  it("opens a new chat linked to the pull request whose message carries the CI context", async () => {
    const sent: TurnRequest[] = [];
    registerHarnessAdapter({ id: "claude", live: true, sendTurn: async (t) => void sent.push(t) });
    const host = windowWith([{ ...newSession({ cwd: "/w/a", id: "here" }), title: "Here" }]);
    await runCiRepair(pr, prompt, null);
    const made = host.sessions().find((s) => s.id !== "here")!;
    expect(made).toMatchObject({ title: "Fix CI #4: Speed up", cwd: "/w/a", linkedWorkItem: { kind: "pr", repo: "o/r", number: 4 } });
    await until(() => sent.length === 1);
    expect(sent[0].text).toBe(prompt.prompt);
    expect(host.session(made.id)!.blocks[0]).toMatchObject({ role: "user", text: "Fix 1 failed CI check for o/r PR #4.", ciContext: prompt.prompt });
    // the scripted agent ends its turn at once: the record follows it
    await until(() => readCiRepairs()[0]?.phase === "completed");
    expect(readCiRepairs()).toMatchObject([{ sessionId: made.id, repo: "o/r", number: 4, cwd: "/w/a" }]);
  });

  it("refuses an item without folder, a chat of another folder or an Ask, and a busy chat", async () => {
    windowWith([
      { ...newSession({ cwd: "/w/b", id: "other" }), title: "Other" },
      { ...newSession({ cwd: "/w/a", id: "ask" }), title: "Ask", inboxAsk: { key: "k" } },
      { ...newSession({ cwd: "/w/a", id: "busy" }), title: "Busy", busy: true },
    ]);
    await expect(runCiRepair({ ...pr, projectPath: "" }, prompt, null)).rejects.toThrow(NEEDS_PROJECT);
    await expect(runCiRepair(pr, prompt, "other")).rejects.toThrow(CHOOSE_PROJECT_CHAT);
    await expect(runCiRepair(pr, prompt, "ask")).rejects.toThrow(CHOOSE_PROJECT_CHAT);
    await expect(runCiRepair(pr, prompt, "missing")).rejects.toThrow(CHOOSE_PROJECT_CHAT);
    await expect(runCiRepair(pr, prompt, "busy")).rejects.toThrow(CHAT_BUSY);
    expect(readCiRepairs()).toEqual([]);
  });

  it("offers the folder's chats that are no Ask, lead no orchestration and are not archived", () => {
    const sessions = [
      { ...newSession({ cwd: "/w/a", id: "a" }), title: "A" },
      { ...newSession({ cwd: "/w/a", id: "lead" }), title: "Lead", orchestrationLeadId: "lead" },
      { ...newSession({ cwd: "/w/a", id: "old" }), title: "Old", archived: true },
      { ...newSession({ cwd: "/w/b", id: "b" }), title: "B" },
    ];
    expect(repairSessionsFor(pr, sessions).map((s) => s.id)).toEqual(["a"]);
  });
});
