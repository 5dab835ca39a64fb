import {
  isPathWithin,
  isProjectFolder,
  isRemotePath,
  joinPath,
  parentPath,
  pathKey,
  projectName,
  rebasePath,
  relativePath,
  resolveImageReference,
  resolveLinkPath,
  resolveLinkTarget,
  samePath,
  setHomeDirectory,
  tildePath,
  userHomeOf,
} from "./paths";
import { platformFlags } from "./platform";

describe("platform flags", () => {
  it.each([
    ["Linux x86_64", { isLinux: true, isWindows: false, isMac: false, isKnownDesktop: true }],
    ["Win32", { isLinux: false, isWindows: true, isMac: false, isKnownDesktop: true }],
    ["MacIntel", { isLinux: false, isWindows: false, isMac: true, isKnownDesktop: true }],
    ["", { isLinux: false, isWindows: false, isMac: false, isKnownDesktop: false }],
  ])("%s", (platform, expected) => {
    expect(platformFlags(platform)).toEqual(expected);
  });
});

describe("path keys", () => {
  it.each([
    ["C:\\Users\\Ana\\Repo\\", "c:/users/ana/repo"],
    ["\\\\?\\C:\\Work", "c:/work"],
    ["\\\\?\\UNC\\Server\\Share\\x", "//server/share/x"],
    ["//Server/Share", "//server/share"],
    ["/home/a/Repo/", "/home/a/Repo"],
    ["/", "/"],
    ["remote://box/home/A", "remote://box/home/A"],
  ])("%s → %s", (path, key) => {
    expect(pathKey(path)).toBe(key);
  });

  it("compares Windows folders loosely and POSIX folders exactly", () => {
    expect(samePath("C:\\Users\\Ana\\Repo\\", "c:/users/ana/repo")).toBe(true);
    expect(samePath("\\\\?\\C:\\Work", "C:/Work")).toBe(true);
    expect(samePath("/home/a/Repo", "/home/a/repo")).toBe(false);
  });

  it("tests containment on whole segments", () => {
    expect(isPathWithin("/home/a/repo/src", "/home/a/repo")).toBe(true);
    expect(isPathWithin("/home/a/repo", "/home/a/repo/")).toBe(true);
    expect(isPathWithin("/home/a/repository", "/home/a/repo")).toBe(false);
    expect(isPathWithin("/etc/x", "/")).toBe(true);
    expect(isPathWithin("C:\\Repo\\Src", "c:/repo")).toBe(true);
  });
});

describe("display and structure", () => {
  it.each([
    ["/home/ana/src/app", "~/src/app"],
    ["/Users/ana", "~"],
    ["C:\\Users\\Ana\\Code\\", "~/Code"],
    ["C:/Users/Ana", "~"],
    ["/users/ana/x", "/users/ana/x"],
    ["/srv/data/", "/srv/data"],
    ["~", "~"],
  ])("tildePath(%s) = %s", (path, shown) => {
    expect(tildePath(path)).toBe(shown);
  });

  it("tildePath starts from the known home folder wherever it lies", () => {
    setHomeDirectory("/tmp/run/home/");
    try {
      expect([tildePath("/tmp/run/home/app/"), tildePath("/tmp/run/home"), tildePath("/tmp/run/homeless"), tildePath("/home/ana/x")]).toEqual(["~/app", "~", "/tmp/run/homeless", "~/x"]);
    } finally {
      setHomeDirectory(null);
    }
  });

  it.each([
    ["C:\\Projects", "C:/"],
    ["C:\\", "C:/"],
    ["//server/share", "//server/share"],
    ["//server/share/dir", "//server/share"],
    ["/srv", "/"],
    ["/srv/data/", "/srv"],
    ["/", "/"],
  ])("parentPath(%s) = %s", (path, parent) => {
    expect(parentPath(path)).toBe(parent);
  });

  it("joins relative segments", () => {
    expect(joinPath("/home/a/repo/", "src/./b.ts")).toBe("/home/a/repo/src/b.ts");
    expect(joinPath("/home/a/repo", "../other")).toBe("/home/a/other");
    expect(joinPath("/", "etc")).toBe("/etc");
    expect(joinPath("C:\\Repo", "src\\a.ts")).toBe("C:/Repo/src/a.ts");
    expect(joinPath("C:\\Repo", "..\\x")).toBe("C:/x");
  });

  it("rebases and relativises", () => {
    expect(rebasePath("/a/b/c.ts", "/a/b", "/x")).toBe("/x/c.ts");
    expect(rebasePath("/a/b", "/a/b/", "/x")).toBe("/x");
    expect(rebasePath("C:\\Old\\f.txt", "c:/old", "D:\\")).toBe("D:/f.txt");
    expect(rebasePath("/other", "/a", "/x")).toBe("/other");
    expect(relativePath("/a/b/c.ts", "/a/b")).toBe("c.ts");
    expect(relativePath("/a/b", "/a/b")).toBe("b");
    expect(relativePath("/a/b/", "~")).toBe("/a/b");
  });

  it.each([
    ["", false, "~"],
    ["/", false, "/"],
    ["~", false, "~"],
    ["C:", false, "C:"],
    ["C:\\", false, "C:\\"],
    ["/home/ana", false, "~"],
    ["/Applications/Tool.app/Contents", false, "Contents"],
    ["/home/ana/repo", true, "repo"],
  ])("project folder %j: %s, named %s", (folder, isProject, name) => {
    expect(isProjectFolder(folder)).toBe(isProject);
    expect(projectName(folder)).toBe(name);
  });
});

describe("link resolution", () => {
  afterEach(() => setHomeDirectory(null));

  it.each([
    ["a.ts:12:5", "/w", { path: "/w/a.ts", line: 12, column: 5 }],
    ["src/a.ts#L3-L9", "/w", { path: "/w/src/a.ts", line: 3 }],
    ["./b.md#intro", "/w", { path: "/w/b.md" }],
    ["a.ts:0", "/w", { path: "/w/a.ts" }],
    ["file:///home/a/x.txt", "/w", { path: "/home/a/x.txt" }],
    ["file://localhost/home/a/x%20y.txt", "/w", { path: "/home/a/x y.txt" }],
    ["/C:/Repo/a.ts", "/w", { path: "C:/Repo/a.ts" }],
    ["Makefile", "/w", { path: "/w/Makefile" }],
    ["https://example.com/a.ts", "/w", null],
    ["mailto:someone@example.com", "/w", null],
    ["//server/share/a.ts", "/w", null],
    ["\\\\server\\share\\a.ts", "/w", null],
    ["#section", "/w", null],
    ["hello", "/w", null],
    ["a.ts", "~", null],
    ["a.ts", null, null],
  ])("%s in %s", (text, cwd, expected) => {
    expect(resolveLinkTarget(text, cwd)).toEqual(expected);
  });

  it("keeps remote folders on their machine", () => {
    const cwd = "remote://box/home/dev/app";
    expect(resolveLinkTarget("~/notes.md", cwd)).toEqual({ path: "remote://box/home/dev/notes.md" });
    expect(resolveLinkTarget("/etc/hosts", cwd)).toEqual({ path: "remote://box/etc/hosts" });
    expect(resolveLinkTarget("src/a.ts:4", cwd)).toEqual({ path: "remote://box/home/dev/app/src/a.ts", line: 4 });
    expect(resolveLinkTarget("remote://box/x/y.ts", cwd)).toEqual({ path: "remote://box/x/y.ts" });
    expect(userHomeOf(cwd)).toBe("remote://box/home/dev");
  });

  it("uses the remembered home for local folders", () => {
    expect(resolveLinkPath("~/a.txt", "/srv/w")).toBeNull();
    expect(resolveLinkPath("~/a.txt", "/home/dev/w")).toBe("/home/dev/a.txt");
    setHomeDirectory("/home/me/");
    expect(resolveLinkPath("~/a.txt", "/srv/w")).toBe("/home/me/a.txt");
  });

  it("does not cut fragments from plain text", () => {
    expect(resolveLinkPath("notes/a#b.md", "/w")).toBe("/w/notes/a#b.md");
    expect(resolveLinkTarget("notes/a#b.md", "/w")).toEqual({ path: "/w/notes/a" });
  });
});

describe("image references", () => {
  it.each([
    ["../../../etc/x.png", null],
    ["/x/Y.PNG", { path: "/r/x/Y.PNG", relative: "x/Y.PNG" }],
    ["img/a%20b.png?raw=1", { path: "/r/docs/img/a b.png", relative: "docs/img/a b.png" }],
    ["https://example.com/a.png", null],
    ["~/a.png", null],
    ["a.txt", null],
    ["%E0%A4%A.png", null],
    ["", null],
  ])("%s", (link, expected) => {
    expect(resolveImageReference(link, "/r/docs/readme.md", "/r")).toEqual(expected);
  });

  it("needs a document and a real root", () => {
    expect(resolveImageReference("a.png", null, "/r")).toBeNull();
    expect(resolveImageReference("a.png", "/home/a/x.md", "~")).toBeNull();
  });
});

it("recognises remote values", () => {
  expect(isRemotePath("remote://box/x")).toBe(true);
  expect(isRemotePath(["/a", "remote://box/x"])).toBe(true);
  expect(isRemotePath("/a")).toBe(false);
  expect(isRemotePath(3)).toBe(false);
});
