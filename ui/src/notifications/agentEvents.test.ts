import { agentInputNoticeState, finishedBody, shouldShowDesktopNotification, type AgentSession } from "./agentEvents";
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
});
