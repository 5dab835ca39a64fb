// The interactive Claude client's pieces that stand alone: the prompt
// matching, the mirror's intake and screen reading on the headless emulator,
// and the preferences.
import { readFileSync } from "node:fs";
import { Terminal } from "@xterm/headless";
import { afterEach, describe, expect, it } from "vitest";
import { prefs } from "../lib/preferences";
import { attachedFilesBlock, attachedNote, promptMatchesSubmission, promptMatchesSubmissionLoosely, submissionSegments, unwrapPastedContent } from "./matching";
import { MIRROR_COLS, MIRROR_ROWS, NO_INPUT_HOOK, RECLAIM_REFUSED, TerminalMirror, sendTerminalKey, type MirrorEmulator } from "./mirror";
import { FRAME, promptScreen } from "./testScreens";

const wrap = (body: string, id = "p1") => `<pasted_content id="${id}">\n${body}\n</pasted_content id="${id}">`;

describe("prompt matching", () => {
  it.each([
    ["hello world", "hello world", true],
    ["hello world", "h" + wrap("ello world"), true],
    ["hello world", "h\n" + wrap("ello world") + "\n\n", true],
    ["hello world", `h<pasted_content id="x_1">\nello world\n</pasted_content>`, true],
    ["  42 apples", wrap("  ") + "4" + wrap("2 apples"), true],
    ["line\n", "l" + `<pasted_content id="a">\nine\n</pasted_content id="a">`, true],
    ["hello world", "hh" + wrap("ello world"), false],
    ["hello world", wrap("ello world"), false],
    ["hello world", "h" + wrap("ello world", "a") .replace('id="a">\n', 'id="b">\n'), false],
    ["/compact", "/compact", true],
    ["/compact", wrap("/compact"), false],
    ["", "", true],
    ["hello", 5, false],
  ])("%j comes back as %j: %s", (sent, prompt, matches) => {
    expect(promptMatchesSubmission(sent, prompt)).toBe(matches);
  });

  it("matches a doubled or missing typed letter only loosely", () => {
    expect(promptMatchesSubmissionLoosely("hello world", "hh" + wrap("ello world"))).toBe(true);
    expect(promptMatchesSubmissionLoosely("hello world", wrap("ello world"))).toBe(true);
    expect(promptMatchesSubmissionLoosely("  42 apples", wrap("  2 apples"))).toBe(true);
    expect(promptMatchesSubmissionLoosely("hello world", "x" + wrap("ello world"))).toBe(false);
    expect(promptMatchesSubmissionLoosely("!!!", wrap("!!!"))).toBe(false);
    expect(promptMatchesSubmissionLoosely("/compact", "/compact")).toBe(false);
  });

  it("cuts at the first letter or number anywhere, as the core types it", () => {
    expect(submissionSegments("¿Qué?")).toEqual([{ text: "¿", typed: false }, { text: "Q", typed: true }, { text: "ué?", typed: false }]);
    expect(submissionSegments("y")).toEqual([{ text: "y", typed: true }]);
    expect(submissionSegments("!!")).toEqual([{ text: "!!", typed: false }]);
  });

  it("unwraps pasted content for transcript readers", () => {
    expect(unwrapPastedContent("h" + wrap("ello world") + "  \n")).toBe("hello world");
    expect(unwrapPastedContent("\n" + `<pasted_content id="q">\nbody</pasted_content>`)).toBe("\nbody".slice(1));
    expect(unwrapPastedContent("plain text")).toBe("plain text");
    expect(unwrapPastedContent("123456789" + wrap("x"))).toBe("123456789" + wrap("x"));
  });

  it("adds notes and saved files to the message", () => {
    expect(attachedNote("a.md", "one\r\ntwo\tthree\u0007 ")).toBe('\n\n<attached_note name="a.md">\none\ntwo    three\n</attached_note>');
    expect(attachedFilesBlock([{ name: "x.png", path: "/d/1.png" }, { name: "r.pdf", path: "/d/2.pdf" }])).toBe(
      '\n\nRead these attached files using your tools:\n"x.png": "/d/1.png"\n"r.pdf": "/d/2.pdf"',
    );
  });
});

function emulator(): MirrorEmulator {
  return new Terminal({ cols: MIRROR_COLS, rows: MIRROR_ROWS, scrollback: 3_000, allowProposedApi: true }) as unknown as MirrorEmulator;
}

const encoder = new TextEncoder();
const bytes = (text: string) => encoder.encode(text);
const parsed = (m: TerminalMirror) => new Promise<void>((resolve) => m.term.write("", resolve));

describe("the terminal mirror", () => {
  let now = 1_000;
  const mirrors: TerminalMirror[] = [];
  const make = (onExit: (code: number | null) => void = () => undefined) => {
    const m = new TerminalMirror("s1", emulator(), onExit, () => now);
    mirrors.push(m);
    return m;
  };
  afterEach(() => {
    while (mirrors.length) mirrors.pop()!.dispose();
  });

  it("takes each chunk once and waits for the replay past a gap", async () => {
    const m = make();
    m.take(bytes("abc"), 0);
    m.take(bytes("abc"), 0);
    m.take(bytes("bcdef"), 1);
    m.take(bytes("xyz"), 100);
    await parsed(m);
    expect(m.received).toBe(6);
    expect(m.term.buffer.active.getLine(0)?.translateToString(true)).toBe("abcdef");
  });

  it("stops and says so when the replay no longer reaches back", () => {
    const exits: (number | null)[] = [];
    const m = make((code) => exits.push(code));
    m.take(bytes("abc"), 0);
    m.replayed(10, bytes("later"));
    expect(m.stopped).toBe(true);
    expect(m.owner).toBe(true);
    expect(exits).toEqual([null]);
    expect(m.inspect().reason).toBe("stopped");
  });

  it("never makes the user the owner for the emulator's own answers", async () => {
    const m = make();
    m.take(bytes("\x1b[c\x1b[6n"), 0);
    await parsed(m);
    await Promise.resolve();
    expect(m.owner).toBe(false);
    expect(m.lastInput).toBeNull();
  });

  it("refuses an emulator without a user-input hook", () => {
    const bare = { dispose() {} } as unknown as MirrorEmulator;
    expect(() => new TerminalMirror("s2", bare, () => undefined)).toThrow(NO_INPUT_HOOK);
  });

  it("reads an empty prompt as ready once the output settled, and the greyed suggestion as empty", async () => {
    const m = make();
    expect(m.inspect().reason).toBe("starting");
    m.markStarted();
    expect(m.inspect().reason).toBe("no-output");
    m.take(bytes(promptScreen('Try "fix lint errors"', true)), 0);
    await parsed(m);
    expect(m.inspect().reason).toBe("settling");
    now += 200;
    const inspection = m.inspect();
    expect(inspection.checks).toEqual({ cursorAtPrompt: true, emptyDraft: true, frameAbove: true, frameBelow: true, dialogFree: true });
    expect(inspection.reason).toBe("ready");
    expect(m.composer()).toBe("");
  });

  it("reads a draft, a dialog and a stray cursor as not ready", async () => {
    const m = make();
    m.take(bytes(promptScreen("half typed")), 0);
    await parsed(m);
    now += 500;
    expect(m.composer()).toBe("half typed");
    expect(m.inspect().reason).toBe("prompt-mismatch");
    await expect(m.reclaim()).rejects.toThrow(RECLAIM_REFUSED);
    const dialog = `\x1b[2J\x1b[HSelect model\r\n${FRAME}\r\n❯ 1. Default\r\n${FRAME}\r\nEnter to confirm · Esc to cancel\x1b[3;3H`;
    m.take(bytes(dialog), m.received);
    await parsed(m);
    now += 500;
    expect(m.inspect().reason).toBe("native-dialog");
  });

  it("reads the real CLI's idle screen after an answer as an empty, ready prompt", async () => {
    // Recorded from Claude Code 2.1.358 at 120 × 40 after its first reply, as the core's replay gave it.
    const recorded = readFileSync("src/claudeInteractive/fixtures/claude-2.1.358-idle-after-answer.bin");
    const m = make();
    m.markStarted();
    m.take(new Uint8Array(recorded), 0);
    await parsed(m);
    now += 500;
    const inspection = m.inspect();
    expect(inspection.checks).toEqual({ cursorAtPrompt: true, emptyDraft: true, frameAbove: true, frameBelow: true, dialogFree: true });
    expect(inspection.reason).toBe("ready");
    expect(m.composer()).toBe("");
  });

  it("has no key to send without a mirror", async () => {
    await expect(sendTerminalKey("nobody", "escape")).rejects.toThrow("Claude's terminal isn't running.");
  });
});

describe("interactive preferences", () => {
  it.each([
    ["3", 5],
    ["90", 60],
    ["abc", 15],
    ["7.6", 8],
  ])("idle minutes stored as %j read as %i", (raw, minutes) => {
    localStorage.setItem("orvex.interactiveIdleMinutes", raw);
    expect(prefs.interactiveIdleMinutes.load()).toBe(minutes);
  });

  it("trusts the folder unless told false", () => {
    localStorage.removeItem("orvex.interactiveFolderTrust");
    expect(prefs.interactiveFolderTrust.load()).toBe(true);
    prefs.interactiveFolderTrust.save(false);
    expect(localStorage.getItem("orvex.interactiveFolderTrust")).toBe("false");
    expect(prefs.interactiveFolderTrust.load()).toBe(false);
  });
});
