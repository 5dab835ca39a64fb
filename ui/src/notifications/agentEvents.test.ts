import { agentInputNoticeState, finishedBody, inputBody, type AgentInputEvent, shouldShowDesktopNotification, type AgentSession } from "./agentEvents";
import { localNotificationProject, updateProjectNotificationPrefs } from "./projectPrefs";

const session = (blocks: { role: string; text: string; reaction?: string }[]): AgentSession =>
  ({ id: "s1", cwd: "/w/app", harness: "codex", title: "codex · Fix", blocks: blocks.map((b, i) => ({ id: `b${i}`, ...b })) }) as unknown as AgentSession;

beforeEach(() => localStorage.clear());

describe("agent events", () => {
  it("shows a toast unless the switch is off or the user is looking at the session", () => {
    const cases: [boolean, string, boolean, boolean, boolean][] = [
      [false, "granted", false, false, false],
      [true, "granted", true, true, false],
      [true, "granted", true, false, true],
      [true, "granted", false, true, true],
      [true, "prompt", false, false, true],
      [true, "denied", false, false, false],
      [true, "unsupported", false, false, false],
    ];
    for (const [on, permission, focused, visible, shows] of cases) expect(shouldShowDesktopNotification(on, permission, focused, visible), `${on} ${permission} ${focused} ${visible}`).toBe(shows);
  });

  it("says what the turn ended with: the last text, a reaction, or the tool", () => {
    expect(finishedBody(session([{ role: "assistant", text: "First.\n\nSecond." }, { role: "tool", text: "" }]))).toBe("First.");
    expect(finishedBody(session([{ role: "assistant", text: " ", reaction: "👍" }]))).toBe("Reacted 👍 to your message");
    expect(finishedBody(session([{ role: "user", text: "hi" }]))).toBe("Codex finished");
    const long = finishedBody(session([{ role: "assistant", text: "x".repeat(300) }]));
    expect([...long]).toHaveLength(240);
    expect(long.endsWith("…")).toBe(true);
  });

  it("gives the approval toasts the project's mute and category", () => {
    const id = localNotificationProject("/w/app").id;
    expect(agentInputNoticeState("/w/app")).toBeNull();
    updateProjectNotificationPrefs([id], { mutedUntil: null });
    expect(agentInputNoticeState("/w/app")).toMatchObject({ mutedUntilResumed: true, categoryOff: false });
    updateProjectNotificationPrefs([id], { mutedUntil: 5_000, disabled: ["agentInput"] });
    expect(agentInputNoticeState("/w/app")).toEqual({ mutedUntilResumed: false, categoryOff: true, quietPoint: 4_999 });
    expect(agentInputNoticeState("relative/folder")).toBeNull();
  });

  it.each<[string, Partial<AgentSession>, AgentInputEvent, string]>([
    ["a question's title", { pendingQuestion: { requestId: "q1", title: "Which branch?", questions: [{ question: "Pick one" }] } }, { kind: "question", requestId: "q1" }, "Which branch?"],
    ["a question's first prompt", { pendingQuestion: { requestId: "q1", questions: [{ question: "Deploy now?\n\nIt takes a while." }, { question: "Second" }] } }, { kind: "question", requestId: "q1" }, "Deploy now?"],
    ["another request's question", { pendingQuestion: { requestId: "q2", title: "Other" , questions: [] } }, { kind: "question", requestId: "q1" }, "Codex has a question for you"],
    ["a very long question title", { pendingQuestion: { requestId: "q1", title: "w ".repeat(200), questions: [] } }, { kind: "question", requestId: "q1" }, `${"w ".repeat(120).slice(0, 239)}…`],
    [
      "an approval's tool title",
      { blocks: [{ id: "b1", role: "tool", text: "run", tool: { title: "npm test" }, approval: { requestId: "a1" } }] as AgentSession["blocks"] },
      { kind: "approval", requestId: "a1" },
      "Approve: npm test",
    ],
    [
      "an approval's text without a tool",
      { blocks: [{ id: "b1", role: "approval", text: "Write   to\n/etc/hosts", approval: { requestId: "a1" } }] as AgentSession["blocks"] },
      { kind: "approval", requestId: "a1" },
      "Approve: Write to /etc/hosts",
    ],
    [
      "a decided approval",
      { blocks: [{ id: "b1", role: "approval", text: "old", approval: { requestId: "a1", decided: "allow" } }] as AgentSession["blocks"] },
      { kind: "approval", requestId: "a1" },
      "Codex needs your approval",
    ],
  ])("says what waits: %s", (_name, fields, event, body) => {
    const s = { ...session([]), ...fields } as AgentSession;
    expect(inputBody(s, event)).toBe(body);
  });
});
