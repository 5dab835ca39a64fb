import { applyTerminalMeta, terminalLabel, terminalTitleFor, trackTerminalCwd, type TerminalEntry } from "./entries";

const ESC = "\x1b";
const BEL = "\x07";

describe("terminal titles", () => {
  it.each([
    ["/srv/app", "app"],
    ["/srv/app/", "app"],
    ["/", "Terminal"],
    ["", "Terminal"],
    ["C:\\work\\repo", "repo"],
  ])("%j is titled %j", (folder, title) => {
    expect(terminalTitleFor(folder)).toBe(title);
  });

  it("labels an entry by its own title, else its folder", () => {
    expect(terminalLabel({ path: "  build  ", cwd: "/srv/a" })).toBe("build");
    expect(terminalLabel({ path: "   ", cwd: "/srv/a" })).toBe("a");
    expect(terminalLabel({ cwd: "/" })).toBe("Terminal");
  });
});

describe("applyTerminalMeta", () => {
  const entry: TerminalEntry = { id: "t1", path: "a", cwd: "/srv/a", terminal: true, foreground: "vim" };

  it.each([
    [{ title: "a", cwd: "/srv/a" }, entry],
    [{}, entry],
    [{ title: "b", cwd: "/srv/b" }, { ...entry, path: "b", cwd: "/srv/b" }],
    [{ foreground: " less " }, { ...entry, foreground: "less" }],
    [{ foreground: "  " }, { id: "t1", path: "a", cwd: "/srv/a", terminal: true }],
    [{ foreground: null }, { id: "t1", path: "a", cwd: "/srv/a", terminal: true }],
  ])("%j", (meta, expected) => {
    const result = applyTerminalMeta(entry, meta);
    expect(result).toEqual(expected);
    if (expected === entry) expect(result).toBe(entry);
  });

  it("leaves other kinds of entries alone", () => {
    const file = { id: "f", path: "README.md", cwd: "/srv/a" };
    expect(applyTerminalMeta(file, { title: "x" })).toBe(file);
  });
});

describe("trackTerminalCwd", () => {
  const report = (path: string, end = BEL) => `${ESC}]7;file://host${path}${end}`;

  it.each([
    ["a BEL report", `ls\r\n${report("/srv/a%20b")}$ `, "/srv/a b"],
    ["an ESC \\ report", `${report("/srv/x", `${ESC}\\`)}`, "/srv/x"],
    ["the last of two", `${report("/one")}out${report("/two")}`, "/two"],
    ["an empty host", `${ESC}]7;file:///srv/empty${BEL}`, "/srv/empty"],
    ["bad percent text left as it is", report("/srv/100%"), "/srv/100%"],
    ["no path", `${ESC}]7;file://host${BEL}`, null],
    ["a relative path", `${ESC}]7;srv/a${BEL}`, null],
    ["an unterminated report", `${ESC}]7;file://host/srv/a`, null],
    ["an unterminated report after a good one", `${report("/good")}${ESC}]7;file://host/bad`, "/good"],
  ])("finds %s", (_name, chunk, cwd) => {
    expect(trackTerminalCwd(chunk, "").cwd).toBe(cwd);
  });

  it("finds a report split across two chunks", () => {
    const text = `prompt ${report("/srv/split%20dir")}$ `;
    for (let cut = 1; cut < text.length; cut++) {
      const first = trackTerminalCwd(text.slice(0, cut), "");
      const second = trackTerminalCwd(text.slice(cut), first.carry);
      expect([cut, first.cwd ?? second.cwd]).toEqual([cut, "/srv/split dir"]);
    }
  });

  it("carries the last 256 characters after the last report", () => {
    const long = "x".repeat(1000) + "end";
    expect(trackTerminalCwd(long, "")).toEqual({ cwd: null, carry: long.slice(-256) });
    const after = trackTerminalCwd(`${report("/a")}tail`, "");
    expect(after).toEqual({ cwd: "/a", carry: "tail" });
    expect(trackTerminalCwd("more", after.carry).carry).toBe("tailmore");
  });
});
