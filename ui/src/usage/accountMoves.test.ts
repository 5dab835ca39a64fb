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
