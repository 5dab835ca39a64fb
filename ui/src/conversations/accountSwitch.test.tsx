// The account-switch card as a person meets it, its states worked out from real chat records.
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import type { TranscriptBlock } from "../transcript/reducer";
import { blockedReason, cacheNote, canContinueHere, cardPossible, ContinueOnAccountDialog, REWIND_NOTE, RUNNING, type AccountChat } from ".";

afterEach(cleanup);

const ID = "0a1b2c3d-0000-4000-8000-00000000000f";
const turn: TranscriptBlock[] = [
  { id: "u1", role: "user", text: "Fix the login form" },
  { id: "a1", role: "assistant", text: "Done." },
];
type Chat = AccountChat & { blocks: TranscriptBlock[]; worktreeRemoved?: boolean };
const chat = (over: Partial<Chat> = {}): Chat => ({ id: "s1", harness: "claude", cwd: "/work/app", blocks: turn, providerSessionId: ID, ...over });

function show(c: Chat, extra: { error?: string; onContinueHere?: () => Promise<void> } = {}) {
  const calls: string[] = [];
  render(
    <ContinueOnAccountDialog
      label="Work"
      canContinue={canContinueHere(c)}
      blocked={blockedReason(c, false)}
      cardPossible={cardPossible(c)}
      error={extra.error}
      onContinueHere={extra.onContinueHere ?? (async () => void calls.push("here"))}
      onEmptyChat={() => calls.push("empty")}
      onCardChat={(preset) => calls.push(`card:${preset}`)}
      onClose={() => calls.push("close")}
    />,
  );
  return calls;
}

const button = (name: string) => screen.queryByRole("button", { name }) as HTMLButtonElement | null;
const MOVE_NOT_POSSIBLE = "This chat's history belongs to its current account, so it can't move. Start a new chat on Work, with a short card about this one or empty.";

describe("Continue this chat on another account", () => {
  it.each([
    ["a Codex chat", chat({ harness: "codex", providerSessionId: "thr-1" }), true],
    ["an empty Claude chat", chat({ blocks: [] }), false],
    ["a session id not in the UUID form", chat({ providerSessionId: "abc" }), true],
    ["a folder on a remote host", chat({ cwd: "remote://box/srv" }), true],
    ["a chat whose working copy was removed", chat({ providerSessionId: "abc", worktreeRemoved: true }), false],
    ["a chat with only a draft", chat({ providerSessionId: "abc", blocks: [{ id: "d", role: "user", text: "later", draft: true }] }), false],
  ])("%s offers only a new chat", (_name, c, card) => {
    show(c);
    expect(screen.getByRole("dialog", { name: "Continue this chat on Work?" })).toBeTruthy();
    expect(screen.getByText(MOVE_NOT_POSSIBLE)).toBeTruthy();
    expect(button("Continue here")).toBeNull();
    expect(button("Empty new chat")).toBeTruthy();
    expect(!!button("Continue with card")).toBe(card);
    expect(!!screen.queryByRole("radio", { name: "Quick" })).toBe(card);
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("keeps the chat here with the cache note and the details, and picks the card preset", () => {
    const calls = show(chat());
    const description = document.getElementById("account-switch-description")!;
    expect(description.querySelector("p")!.textContent).toBe(`Continue here keeps this chat and its history. ${cacheNote("Work")}`);
    expect(description.querySelector("details")!.open).toBe(false);
    expect(description.querySelector("details p")!.textContent).toBe(`The original chat stays on the old account. ${REWIND_NOTE}`);
    expect(screen.getByRole("radio", { name: "Quick" }).getAttribute("aria-checked")).toBe("true");
    expect(screen.getByText("Built from the chat data, no helper")).toBeTruthy();
    fireEvent.click(screen.getByRole("radio", { name: "Balanced" }));
    expect(screen.getByText("A helper writes a summary of the recent chat")).toBeTruthy();
    fireEvent.click(button("Continue with card")!);
    fireEvent.click(button("Empty new chat")!);
    expect(calls).toEqual(["card:balanced", "empty"]);
  });

  it("a running chat shows why and cannot continue here", () => {
    show(chat({ busy: true }));
    expect(screen.getByRole("alert").textContent).toBe(RUNNING);
    expect(button("Continue here")!.disabled).toBe(true);
  });

  it("copies while it stays open, then closes; a failed copy shows its text and can be tried again", async () => {
    let finish: (ok: boolean) => void = () => undefined;
    const calls = show(chat(), {
      error: "Couldn't copy the original chat to Work: no record",
      onContinueHere: () => new Promise<void>((resolve, reject) => (finish = (ok) => (ok ? resolve() : reject(new Error("Source session not found"))))),
    });
    expect(screen.getByRole("alert").textContent).toBe("Couldn't copy the original chat to Work: no record");
    fireEvent.click(button("Continue here")!);
    expect(button("Copying…")!.disabled).toBe(true);
    expect(button("Empty new chat")!.disabled).toBe(true);
    expect(screen.queryByRole("alert")).toBeNull();
    fireEvent.keyDown(window, { key: "Escape" });
    fireEvent.click(button("Close")!);
    expect(calls).toEqual([]);
    await act(async () => finish(false));
    expect(screen.getByRole("alert").textContent).toBe("Source session not found");
    fireEvent.click(button("Continue here")!);
    await act(async () => finish(true));
    expect(calls).toEqual(["close"]);
  });
});
