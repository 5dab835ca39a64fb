import { describe, expect, it } from "vitest";
import { buildRemotePath, isRemotePath, parseRemotePath, pathOnSessionMachine, remoteProjectKey } from "../lib/paths";

describe("remote paths", () => {
  it.each([
    ["/home/me/app", "remote://env/home/me/app", "/home/me/app"],
    ["D:\\src", "remote://env/D:/src", "D:/src"],
    ["C:/work/app", "remote://env/C:/work/app", "C:/work/app"],
    ["//srv/x", "remote://env//srv/x", "//srv/x"],
    ["///deep", "remote://env///deep", "///deep"],
    ["/", "remote://env/", "/"],
  ])("%s is written %s and read back as %s", (host, remote, back) => {
    expect(buildRemotePath("env", host)).toBe(remote);
    expect(parseRemotePath(remote)).toEqual({ environmentId: "env", hostPath: back });
  });

  it.each([["remote:///home/me"], ["remote://"], ["/home/me"], [""], [42], [null]])("%j is no remote path to read", (value) => {
    expect(parseRemotePath(value)).toBeNull();
  });

  it("reads a bare drive and a bare environment", () => {
    expect(parseRemotePath("remote://env/C:")).toEqual({ environmentId: "env", hostPath: "C:" });
    expect(parseRemotePath("remote://env")).toEqual({ environmentId: "env", hostPath: "/" });
    expect(parseRemotePath("remote://env/Cx:/a")).toEqual({ environmentId: "env", hostPath: "/Cx:/a" });
  });

  it("keys a project without its trailing slashes", () => {
    expect(remoteProjectKey("env", "/home/me/app///")).toBe("remote://env/home/me/app");
    expect(remoteProjectKey("env", "D:\\src\\")).toBe("remote://env/D:/src");
    expect(remoteProjectKey("env", "/")).toBe("remote://env/");
  });

  it("tells a remote value from others, arrays included", () => {
    expect(isRemotePath(["/a", "remote://e/b"])).toBe(true);
    expect(isRemotePath(["/a", 3])).toBe(false);
    expect(isRemotePath({ path: "remote://e/b" })).toBe(false);
  });
});

describe("paths a session on another machine names", () => {
  it.each([
    ["remote://env/home/me/app", "/home/me/app/src/a.ts", "remote://env/home/me/app/src/a.ts"],
    ["remote://env/C:/work", "C:\\work\\a.ts", "remote://env/C:/work/a.ts"],
    ["remote://env/home/me/app", "remote://env/home/me/app/b.ts", "remote://env/home/me/app/b.ts"],
    ["remote://env/home/me/app", "src/a.ts", "src/a.ts"],
    ["/home/me/local", "/home/me/local/a.ts", "/home/me/local/a.ts"],
  ])("in %s, %s opens as %s", (folder, path, expected) => {
    expect(pathOnSessionMachine(folder, path)).toBe(expected);
  });
});
