import { carryPlan, type MovingChat } from "./accountMoves";

const CLAUDE_ID = "0A1B2C3D-0000-4000-8000-00000000000F";
const chat = (over: Partial<MovingChat>): MovingChat => ({ harness: "claude", cwd: "/work/app", blocks: [{ role: "user" }], providerSessionId: CLAUDE_ID, ...over });

describe("carrying a chat's conversation to another account", () => {
  it.each([
    ["a Claude chat copies its record from its own account", chat({ providerAccountId: "a", worktreeCwd: "/work/wt" }), "b", { kind: "claude", from: "a", to: "b", sessionId: CLAUDE_ID, cwd: "/work/wt" }],
    ["a Claude chat on the default account", chat({}), "b", { kind: "claude", from: "default", to: "b", sessionId: CLAUDE_ID, cwd: "/work/app" }],
    ["a Codex thread is transferred, default as the tool's own folder", chat({ harness: "codex", providerSessionId: "thr-1", providerAccountId: "w" }), "default", { kind: "codex", from: "w", to: undefined, sessionId: "thr-1", cwd: "/work/app" }],
    ["a Claude id not in the UUID form starts afresh", chat({ providerSessionId: "abc" }), "b", { kind: "fresh" }],
    ["an empty chat starts afresh", chat({ blocks: [] }), "b", { kind: "fresh" }],
    ["a chat without a native conversation starts afresh", chat({ providerSessionId: undefined }), "b", { kind: "fresh" }],
    ["a chat on a remote host starts afresh", chat({ cwd: "remote://box/srv" }), "b", { kind: "fresh" }],
    ["another tool starts afresh", chat({ harness: "gemini" }), "b", { kind: "fresh" }],
  ])("%s", (_name, input, to, plan) => {
    expect(carryPlan(input, to)).toEqual(plan);
  });
});

// The moves themselves, over the real workspace store and turn driver; the
// core's copy and the native dialog answer at the bridge.
import { registerHarnessAdapter, resetHarnessClientForTests } from "../harness/client";
import { until, useFakeBridge } from "../harness/testing/fakeBridge";
import { createTurnDriver } from "../turns";
import { answerTurnChecks } from "../turns/testing/checks";
import { newSession, type Session } from "../workspace";
import { sessionHostOf } from "../workspace";
import { workspaceStoreWith } from "../workspace/testing/store";
import { saveProviderAccount } from "../usage";
import { continueOnAnotherAccount, switchAccount } from "./accountMoves";

const bridge = useFakeBridge(resetHarnessClientForTests);
let dialogs: { title: string; message: string; buttons?: unknown }[];
let answers: unknown[];
let sent: string[];

beforeEach(() => {
  localStorage.clear();
  saveProviderAccount({ id: "work", provider: "claude", label: "Work" });
  saveProviderAccount({ id: "work", provider: "codex", label: "Work" });
  answerTurnChecks(bridge());
  dialogs = [];
  answers = [];
  sent = [];
  bridge().handle("plugin:dialog|message", (args) => {
    dialogs.push({ title: String(args.title), message: String(args.message), buttons: args.buttons });
    return answers.shift();
  });
  bridge().handle("claude_copy_session", () => Promise.reject(new Error("The conversation record is missing")));
  bridge().handle("provider_session_transfer", () => Promise.reject(new Error("")));
  for (const id of ["claude", "codex"]) registerHarnessAdapter({ id, live: true, sendTurn: async (turn) => void sent.push(String(turn.text)) });
});

const limited = (over: Partial<Session> = {}): Session => ({
  ...newSession({ harness: "claude", cwd: "/p", id: "s1" }),
  blocks: [{ id: "u1", role: "user", text: "hi" }],
  providerSessionId: CLAUDE_ID,
  usageLimit: { resetsAt: 5 },
  ...over,
});

function setUp(session: Session) {
  const host = sessionHostOf(workspaceStoreWith([session]));
  return { host, driver: createTurnDriver(host) };
}

describe("continuing a usage-limited chat on another account", () => {
  it("keeps the account and the limit when the history cannot be copied and the user keeps the account", async () => {
    const { host, driver } = setUp(limited());
    answers.push("Keep current account");
    expect(await continueOnAnotherAccount(host, driver, "s1", "work")).toBe(false);
    expect(dialogs).toEqual([
      {
        title: "History could not be copied",
        message:
          "The conversation record is missing\n\nContinue with a handoff summary instead? This starts a new native conversation and does not preserve the full history or prompt cache.",
        buttons: { OkCancelCustom: ["Use handoff summary", "Keep current account"] },
      },
    ]);
    const s = host.session("s1")!;
    expect([s.providerAccountId, s.providerSessionId, s.usageLimit]).toEqual([undefined, CLAUDE_ID, { resetsAt: 5 }]);
    expect(sent).toEqual([]);
  });

  it("continues with a handoff on the account when the user takes the summary", async () => {
    const { host, driver } = setUp(limited());
    answers.push("Use handoff summary");
    expect(await continueOnAnotherAccount(host, driver, "s1", "work")).toBe(true);
    const s = host.session("s1")!;
    expect(s.providerAccountId).toBe("work");
    expect(s.providerSessionId).toBeUndefined();
    expect(s.usageLimit).toBeUndefined();
    // The resume is the first turn there; it goes out as a fresh conversation.
    await until(() => sent.length === 1);
    expect(sent[0]).toContain("Continue from where you left off.");
  });

  it.each([
    ["without a Claude conversation", { providerSessionId: undefined }, "This chat has no Claude conversation to continue."],
    ["while it runs", { busy: true }, "This chat is running. Stop it or wait for it to finish, then continue on another account."],
  ])("warns %s and changes nothing", async (_name, over, message) => {
    const { host, driver } = setUp(limited(over as Partial<Session>));
    const before = host.session("s1");
    expect(await continueOnAnotherAccount(host, driver, "s1", "work")).toBe(false);
    expect(dialogs).toEqual([{ title: "Continue on another account", message, buttons: undefined }]);
    expect(host.session("s1")).toBe(before);
  });

  it("asks before moving another tool's chat, and a failed transfer offers the summary", async () => {
    const { host, driver } = setUp(limited({ harness: "codex", providerSessionId: "thr-1" }));
    answers.push("Cancel");
    expect(await continueOnAnotherAccount(host, driver, "s1", "work")).toBe(false);
    expect(dialogs[0]).toEqual({
      title: "Continue on Work?",
      message: "The first reply on Work is not cached, so it uses more of that account's limit once. Later replies are cached as usual.",
      buttons: { OkCancelCustom: ["Continue", "Cancel"] },
    });
    answers.push("Continue", "Keep current account");
    expect(await continueOnAnotherAccount(host, driver, "s1", "work")).toBe(false);
    // The transfer failed without a message of its own.
    expect(dialogs[2].message.split("\n\n")[0]).toBe("This provider conversation cannot be copied to the selected account.");
    expect(host.session("s1")!.providerAccountId).toBeUndefined();
  });
});

describe("switching a chat's account", () => {
  it("a chat that never talked just changes account", async () => {
    const { host } = setUp(limited({ harness: "codex", providerSessionId: undefined, blocks: [], usageLimit: undefined }));
    expect(await switchAccount(host, "s1", "work")).toBe(true);
    expect(host.session("s1")!.providerAccountId).toBe("work");
    expect(dialogs).toEqual([]);
  });

  it("a failed Claude copy asks for a handoff, and a chat that changed meanwhile stays", async () => {
    const { host } = setUp(limited({ usageLimit: undefined }));
    bridge().handle("plugin:dialog|message", (args) => {
      dialogs.push({ title: String(args.title), message: String(args.message), buttons: args.buttons });
      host.updateSession("s1", (s) => ({ ...s, busy: true }));
      return "Switch";
    });
    expect(await switchAccount(host, "s1", "work")).toBe(false);
    expect(dialogs).toEqual([
      {
        title: "Switch to Work?",
        message: "The conversation record is missing\n\nContinue on Work with a handoff summary? Its soul and memory stay; the provider conversation starts fresh.",
        buttons: { OkCancelCustom: ["Switch", "Cancel"] },
      },
    ]);
    expect(host.session("s1")!.providerAccountId).toBeUndefined();
  });

  it("a Codex chat that cannot be carried names the agent, and switches with a handoff once confirmed", async () => {
    const { host } = setUp(limited({ harness: "codex", providerSessionId: "thr-1", ephemeral: true, usageLimit: undefined } as Partial<Session>));
    answers.push("Switch");
    expect(await switchAccount(host, "s1", "work")).toBe(true);
    expect(dialogs[0].message.split("\n\n")[0]).toBe("Codex cannot copy this conversation to Work.");
    const s = host.session("s1")!;
    expect([s.providerAccountId, s.providerSessionId, (s.pendingSwitch as { skipOutgoingRecap?: boolean } | undefined)?.skipOutgoingRecap]).toEqual(["work", undefined, true]);
  });

  it("a running chat is refused with the switch title", async () => {
    const { host } = setUp(limited({ harness: "codex", providerSessionId: "thr-1", usageLimit: undefined, backgroundTasks: [{ id: "t" }] } as Partial<Session>));
    expect(await switchAccount(host, "s1", "work")).toBe(false);
    expect(dialogs).toEqual([{ title: "Switch account", message: "This chat still has background tasks running. Stop them or wait, then continue on another account.", buttons: undefined }]);
  });
});
