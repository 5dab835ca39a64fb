import { describe, expect, it } from "vitest";
import { appCliCallOf, shellWords } from "./appCall";

describe("the program's own app calls", () => {
  it.each([
    ["/opt/orvex/orvex app sessions.list --json '{\"project\":\"a\"}'", "List sessions"],
    ['/bin/bash -lc "/opt/orvex/orvex app sessions.start --json \'{\\"prompt\\":\\"x\\"}\' --request-id r1"', "Start a session"],
    ["Run command: C:\\Tools\\ORVEX.EXE app notes.read --input note.json", "Read a note"],
    ["orvex app --help", "View CLI commands"],
    ["orvex app", "View CLI commands"],
  ])("labels %s", (command, label) => {
    expect(appCliCallOf(command)?.label).toBe(label);
  });

  it.each([
    ["piped into another program", "orvex app sessions.list --json '{}' | jq ."],
    ["with an expansion", 'orvex app sessions.list --json "$X"'],
    ["an action without a label", "orvex app soul.read"],
    ["help with more words", "orvex app --help sessions"],
    ["an unknown flag", "orvex app notes.read --force x"],
    ["an empty flag value", "orvex app notes.read --json ''"],
    ["an unclosed quote", "orvex app notes.read --json '{"],
    ["another program", "notorvex app notes.read"],
  ])("does not recognise a call %s", (_, command) => {
    expect(appCliCallOf(command)).toBeUndefined();
  });

  it("splits words as a shell does", () => {
    expect(shellWords(`a 'b c' "d \\" \\e" f\\ g ''`)).toEqual(["a", "b c", 'd " \\e', "f g", ""]);
    expect(shellWords("a\nb")).toBeNull();
    expect(shellWords("a \\")).toBeNull();
  });
});
