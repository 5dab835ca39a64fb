import { classifyShellCommand } from "./shellClassify";

describe("classifyShellCommand", () => {
  it.each([
    ["bash -lc 'cat src/app.ts | head -n 20'", { verb: "Read", path: "src/app.ts" }],
    ["grep -rn -A 2 TODO src", { verb: "Find", query: "TODO", path: "src" }],
    ["rg --files", { verb: "Find", query: "files" }],
    ["echo hi > notes.txt", { verb: "Write", path: "notes.txt" }],
    ["echo hi >> notes.txt", { verb: "Edit", path: "notes.txt" }],
    ["sed -n 10,20p lib/x.py", { verb: "Read", path: "lib/x.py", startLine: 10 }],
    ["sed -i 's/a/b/' lib/x.py", { verb: "Edit", path: "lib/x.py" }],
    ["find . -name '*.ts'", { verb: "Find", query: "*.ts" }],
    ["cd src && ls components", { verb: "List", path: "components" }],
    ["cat a.txt; sed -i 's/x/y/' b.txt; cat c.txt", { verb: "Edit", path: "b.txt" }],
    ["pwsh -Command \"Get-Content x\"", undefined],
  ])("%s", (line, expected) => {
    const got = classifyShellCommand(line);
    if (expected === undefined) expect(got).toBeUndefined();
    else expect(got).toEqual(Object.fromEntries(Object.entries(expected).filter(([, v]) => v !== undefined)));
  });

  it.each([
    ["a redirection into /dev/null writes nothing", "grep x f > /dev/null", { verb: "Find", query: "x", path: "f" }],
    ["a command substitution is not classified", "cat $(ls)", undefined],
    ["a backquote is not classified", "cat `ls`", undefined],
    ["an unclosed quote is not classified", "cat 'x", undefined],
    ["an unknown program makes the line opaque", "make && cat x", undefined],
    ["a line that is already a title", "Read foo.txt", undefined],
  ])("%s", (_name, line, expected) => {
    expect(classifyShellCommand(line)).toEqual(expected);
  });

  it("gives up on a line of 2,001 characters", () => {
    const line = "cat " + "a".repeat(1997);
    expect(line.length).toBe(2001);
    expect(classifyShellCommand(line)).toBeUndefined();
    expect(classifyShellCommand(line.slice(0, 2000))).toEqual({ verb: "Read", path: "a".repeat(1996) });
  });
});
