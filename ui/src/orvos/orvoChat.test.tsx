import { afterEach, describe, expect, it, vi } from "vitest";
import { act, fireEvent, render } from "@testing-library/react";
import type { TranscriptBlock } from "../transcript/reducer";
import { ActivityList, collectArtifactCards, orvoWorkStatus, registerChatPersona, TranscriptView, WorkTicker } from "../chat";
import { orvoChatPersona } from "./chatPersona";

type Block = TranscriptBlock;

// As at start: the orvos give the chat their part of it.
registerChatPersona(orvoChatPersona);

afterEach(() => vi.useRealTimers());

const prompt: Block = { id: "u1", role: "user", text: "fix the login", startedAt: 1_000 };
const tool = (id: string, title: string, kind: string, status = "in_progress", extra: Partial<Block> = {}): Block => ({ id, role: "tool", text: title, tool: { callId: id, title, kind, status }, ...extra });
const think = (id: string): Block => ({ id, role: "reasoning", text: "Let me look." });
const say = (id: string, text: string, extra: Partial<Block> = {}): Block => ({ id, role: "assistant", text, ...extra });
const launch = (id: string, sessionId: string, title: string): Block =>
  tool(id, "orvex app sessions.start --json '{}'", "execute", "completed", {
    tool: { callId: id, title: "orvex app sessions.start --json '{}'", kind: "execute", status: "completed", detail: JSON.stringify({ ok: true, result: { id: sessionId, cwd: "/work/shop", harness: "claude", model: "sonnet", title } }) },
  });

describe("orvo status line text", () => {
  it.each<[string, Block[], { pendingQuestion?: boolean; backgroundTasks?: number }, string]>([
    ["nothing yet", [prompt], {}, "Thinking…"],
    ["a second thought", [prompt, think("r1"), say("a1", "Looking."), think("r2")], {}, "Considering…"],
    ["the fifth thought cycles", [prompt, ...["1", "2", "3", "4", "5"].map((n) => think(`r${n}`))], {}, "Thinking…"],
    ["a command", [prompt, think("r1"), tool("t1", "Run npm test", "execute")], {}, "Running command…"],
    ["an edit", [prompt, tool("t1", "Edit src/a.ts", "edit")], {}, "Editing file…"],
    ["a read", [prompt, tool("t1", "Read src/a.ts", "read")], {}, "Reading file…"],
    ["a search", [prompt, tool("t1", "Find *.ts", "search")], {}, "Exploring project…"],
    ["a subagent", [prompt, tool("t1", "Task: review", "agent")], {}, "Running agent…"],
    ["another tool", [prompt, tool("t1", "Fetch the page", "fetch")], {}, "Using tool…"],
    ["an approval", [prompt, { ...tool("t1", "Run rm -rf x", "execute"), approval: { requestId: "q" } }], { pendingQuestion: true }, "Waiting for approval…"],
    ["a question", [prompt, think("r1")], { pendingQuestion: true }, "Waiting for answers…"],
    ["one background task", [prompt, think("r1")], { backgroundTasks: 1 }, "Waiting for background task…"],
    ["three background tasks", [prompt, say("a1", "Waiting.")], { backgroundTasks: 3 }, "Waiting for 3 background tasks…"],
    ["a command beside background tasks", [prompt, tool("t1", "Run ls", "execute")], { backgroundTasks: 2 }, "Running command…"],
  ])("%s", (_, blocks, input, want) => {
    expect(orvoWorkStatus(blocks, { active: true, ...input }).text).toBe(want);
  });

  it("reads the work's summary once the turn settled", () => {
    expect(orvoWorkStatus([prompt, tool("t1", "Run ls", "execute", "completed"), say("a1", "Done.")], { active: false })).toMatchObject({ text: "Ran a command", active: false });
  });
});

describe("status ticker", () => {
  it("holds a fresh status, then slides the new one in and settles", () => {
    vi.useFakeTimers();
    const { container, rerender } = render(<WorkTicker text="Thinking…" active />);
    const track = () => container.querySelector(".orvo-work-ticker-track")!;
    act(() => void vi.advanceTimersByTime(1000));
    rerender(<WorkTicker text="Running command…" active />);
    act(() => void vi.advanceTimersByTime(1));
    expect(track().getAttribute("data-moving")).toBe("true");
    expect(track().textContent).toBe("Thinking…Running command…");
    // The next change comes too soon: it waits out the 850 ms hold of the one before.
    fireEvent.animationEnd(track());
    rerender(<WorkTicker text="Editing file…" active />);
    act(() => void vi.advanceTimersByTime(500));
    expect(track().textContent).toBe("Running command…");
    act(() => void vi.advanceTimersByTime(400));
    expect(track().textContent).toBe("Running command…Editing file…");
    // Without an animation (a hidden view) the slide settles on its own.
    act(() => void vi.advanceTimersByTime(400));
    expect(track().textContent).toBe("Editing file…");
    expect(track().hasAttribute("data-moving")).toBe(false);
  });
});

describe("orvo chat mode of the transcript", () => {
  const live: Block[] = [prompt, think("r1"), tool("t1", "Run npm test", "execute"), { ...tool("t2", "Run rm -rf dist", "execute"), approval: { requestId: "q1" } }];

  it("replaces the fold by the status line and shows of the work only what waits for approval", () => {
    const showWork = vi.fn();
    const approve = vi.fn();
    const { container, getByTitle, getByText } = render(
      <TranscriptView blocks={live} busy inlineWork bottomAligned agentName="Ada" agentMascot={{ name: "cat", color: "#f80" }} onShowWork={showWork} onApproval={approve} />,
    );
    expect(container.querySelector(".agent-transcript")!.className).toContain("orvo-transcript-fades");
    expect(container.querySelector("[data-work-fold]")).toBeNull();
    const line = container.querySelector('[data-orvo-work="active"]')!;
    expect(line.textContent).toContain("Ada");
    expect(line.querySelector("[data-orvo-work-status]")!.textContent).toBe("Waiting for approval…");
    // The command that runs and the thinking stay in the side panel; the approval is answered here.
    expect(container.textContent).not.toContain("npm test");
    getByText("Allow once").click();
    expect(approve).toHaveBeenCalledWith("q1", "allow", undefined);
    getByTitle("Show activity").click();
    expect(showWork).toHaveBeenCalledWith("u1", live);
  });

  it("titles a settled turn by how long the orvo worked, with its panel toggles on hover", () => {
    const blocks: Block[] = [
      { ...prompt, durationMs: 65_000 },
      tool("t1", "Run npm test", "execute", "completed"),
      launch("t2", "app-1", "Fix login"),
      say("a1", "Started a session for it.", { artifactCards: [{ id: "n-1", kind: "document", title: "Login plan" }] }),
    ];
    const showWork = vi.fn();
    const showSessions = vi.fn();
    const open = vi.fn();
    const { container, getByLabelText } = render(
      <TranscriptView
        blocks={blocks}
        inlineWork
        agentName="Ada"
        onShowWork={showWork}
        activeWorkTurnId="u1"
        onShowSessions={showSessions}
        launchedSessions={new Map([["app-1", { state: "working" as const }]])}
        onOpenSession={open}
        openSessionId="app-1"
      />,
    );
    expect(container.querySelector('[data-orvo-work="settled"]')!.textContent).toBe("Ada worked for 1m 5s");
    const turn = container.querySelector("[data-transcript-turn]")!;
    expect(turn.className).toContain("transcript-turn-orvo");
    const footer = container.querySelector("[data-turn-actions]")!;
    expect(footer.className).toContain("turn-actions-hover");
    expect(footer.getAttribute("aria-label")).toMatch(/^Ada, Ran for 1m 5s, finished /);
    // The status line tells the duration, so the footer does not.
    expect(footer.textContent).not.toContain("Ran for");
    expect(getByLabelText("Hide activity").getAttribute("aria-pressed")).toBe("true");
    const sessions = getByLabelText("Show sessions");
    expect(sessions.getAttribute("title")).toBe("Show sessions (1)");
    sessions.click();
    expect(showSessions).toHaveBeenCalledWith("u1", blocks);

    // The started session shows under the answer that followed it.
    const card = getByLabelText("Open session Fix login, working");
    expect(card.getAttribute("data-state")).toBe("working");
    expect(card.getAttribute("aria-pressed")).toBe("true");
    expect(card.textContent).toContain("shop");
    expect(card.closest("[data-launched-sessions]")!.previousElementSibling!.textContent).toContain("Started a session for it.");
    card.click();
    expect(open).toHaveBeenCalledWith("app-1");
    // Without an opener the artifact card is shown but cannot be pressed.
    const artifact = getByLabelText("Open document Login plan") as HTMLButtonElement;
    expect(artifact.title).toBe("Open document");
    expect(artifact.disabled).toBe(true);
    expect(artifact.closest("[data-artifact-results]")).not.toBeNull();
  });

  it("keeps a session's card for the end of the turn while the answer after it streams", () => {
    const blocks: Block[] = [prompt, launch("t1", "app-2", "Review"), say("a1", "Starting", { streaming: true })];
    const { container, rerender } = render(<TranscriptView blocks={blocks} busy inlineWork agentName="Ada" />);
    expect(container.querySelector("[data-launched-session]")).toBeNull();
    const done: Block[] = [{ ...prompt, durationMs: 3000 }, blocks[1], { ...blocks[2], streaming: false }];
    rerender(<TranscriptView blocks={done} inlineWork agentName="Ada" />);
    expect(container.querySelector('[data-launched-session="app-2"]')!.getAttribute("aria-label")).toBe("Open session Review, done");
  });

  it("shows artifact cards under any settled turn, opening them through the host", () => {
    const card = { id: "n-2", kind: "html", title: "Chart" };
    const blocks: Block[] = [{ ...prompt, durationMs: 2000 }, say("a1", "Here.", { artifactCards: [card] })];
    const openArtifact = vi.fn();
    const { getByLabelText } = render(<TranscriptView blocks={blocks} onOpenArtifact={openArtifact} />);
    const button = getByLabelText("Open visual Chart");
    button.click();
    expect(openArtifact).toHaveBeenCalledWith(card);
  });
});

describe("artifact cards of blocks", () => {
  it("keeps one card per artifact at its first place with the latest data, dropping ill-formed ones", () => {
    const cards = collectArtifactCards([
      { artifactCards: [{ id: "a", kind: "document", title: "Old" }, { id: "b", kind: "html", title: "B" }] },
      { artifactCards: "nope" },
      { artifactCards: [{ id: "a", kind: "document", title: "New" }, { id: "c", kind: "pdf", title: "C" }, { id: "", kind: "html", title: "D" }, null] },
    ]);
    expect(cards.map((c) => `${c.id}:${c.title}`)).toEqual(["a:New", "b:B"]);
  });
});

describe("activity side list", () => {
  it("draws the turn's work in order: answers as prose, the steps between them in runs", () => {
    const blocks: Block[] = [
      prompt,
      think("r1"),
      tool("t1", "Run npm test", "execute", "completed"),
      say("a1", "Tests **pass**."),
      { id: "i1", role: "assistant", text: "hidden", internal: true },
      { id: "e1", role: "assistant", text: "  " },
      { id: "h1", role: "handoff", text: "", handoff: { status: "done" } },
      tool("t2", "Edit src/a.ts", "edit", "completed"),
    ];
    const { container, getByLabelText } = render(<ActivityList blocks={blocks} />);
    expect(getByLabelText("Activity in chronological order")).not.toBeNull();
    const ids = [...container.querySelectorAll("[data-orvo-activity-block]")].map((e) => e.getAttribute("data-orvo-activity-block"));
    expect(ids).toEqual(["r1", "t1", "a1", "t2"]);
    const runs = container.querySelectorAll("ol.orvo-activity-steps");
    expect([...runs].map((r) => r.children.length)).toEqual([2, 1]);
    expect(container.querySelector('.orvo-activity-prose[data-orvo-activity-block="a1"]')?.textContent).toContain("pass");
  });
});
