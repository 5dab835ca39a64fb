import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { FakeBridge } from "../harness/testing/fakeBridge";
import {
  createPath,
  gitNestedRepos,
  persistWallpaper,
  clearManagedWallpaper,
  readBinaryFile,
  REMOTE_MACHINE_NOT_CONNECTED,
  retainManagedWallpaper,
  setRemoteFileHandler,
  statFiles,
  workspaceCall,
  basename,
} from "./fileApi";
import { forgetProjectLocation, projectLocationsPreference, rememberProjectLocations, storedProjectLocation, syncProjectLocation } from "./projectLocations";
import { setHomeDirectory } from "../lib/paths";

let bridge: FakeBridge;
const remoteCalls: { name: string; args: Record<string, unknown> }[] = [];

beforeEach(() => {
  bridge = new FakeBridge().install();
  remoteCalls.length = 0;
  localStorage.clear();
});
afterEach(() => setRemoteFileHandler(null));

describe("workspace call", () => {
  it("routes remote paths to the registered handler and fails without one", async () => {
    await expect(workspaceCall("list_dir", { path: "remote://box/src" })).rejects.toThrow(REMOTE_MACHINE_NOT_CONNECTED);
    setRemoteFileHandler(async (name, args) => {
      remoteCalls.push({ name, args });
      return [];
    });
    await workspaceCall("list_dir", { path: "remote://box/src" });
    await workspaceCall("stat_files", { paths: ["/a", "remote://box/b"] });
    expect(remoteCalls.map((c) => c.name)).toEqual(["list_dir", "stat_files"]);
    expect(bridge.calls).toEqual([]);
  });

  it("batches stat_files per machine and answers in request order", async () => {
    bridge.handle("stat_files", (args) => (args.paths as string[]).filter((p) => p !== "/gone").map((path) => ({ path, mtimeMs: 1 })));
    setRemoteFileHandler(async (name, args) => {
      remoteCalls.push({ name, args });
      return (args.paths as string[]).map((path) => ({ path, mtimeMs: 2 }));
    });
    const answer = await statFiles(["remote://box/a", "/gone", "remote://box/b"]);
    expect(remoteCalls).toEqual([{ name: "stat_files", args: { paths: ["remote://box/a", "remote://box/b"] } }]);
    expect(bridge.calls).toEqual([{ name: "stat_files", args: { paths: ["/gone"] } }]);
    expect(answer).toEqual([
      { path: "remote://box/a", mtimeMs: 2 },
      { path: "/gone", mtimeMs: null },
      { path: "remote://box/b", mtimeMs: 2 },
    ]);
    expect(await statFiles([])).toEqual([]);
    expect(bridge.calls).toHaveLength(1);
  });

  it("brings paths into forward-slash form and bytes into arrays", async () => {
    bridge.handle("create_path", () => "C:\\proj\\a.txt");
    expect(await createPath("C:/proj", "a.txt", false)).toBe("C:/proj/a.txt");
    bridge.handle("read_binary_file", (args) => (args.path === "/b64" ? "AQID" : [4, 5]));
    expect([...(await readBinaryFile("/b64"))]).toEqual([1, 2, 3]);
    expect([...(await readBinaryFile("/arr"))]).toEqual([4, 5]);
    expect(await gitNestedRepos("remote://box/p")).toEqual([]);
    expect(bridge.calls.some((c) => c.name === "git_nested_repos")).toBe(false);
    expect(basename("/a/b/")).toBe("b");
    expect(basename("/")).toBe("/");
    expect(basename("C:")).toBe("C:");
  });

  it("runs wallpaper commands one at a time, each caller getting its own answer", async () => {
    const order: string[] = [];
    let release: () => void = () => {};
    bridge.handle("persist_wallpaper", () => {
      order.push("persist start");
      return new Promise((resolve, reject) => (release = () => (order.push("persist end"), reject(new Error("disk full")))));
    });
    bridge.handle("clear_managed_wallpaper", () => (order.push("clear"), null));
    bridge.handle("retain_managed_wallpaper", (args) => (order.push("retain"), args.path));
    const first = persistWallpaper("/w.png");
    const second = clearManagedWallpaper();
    const third = retainManagedWallpaper("/x.png");
    await new Promise((r) => setTimeout(r, 0));
    expect(order).toEqual(["persist start"]);
    release();
    await expect(first).rejects.toThrow("disk full");
    expect(await second).toBeNull();
    expect(await third).toBe("/x.png");
    expect(order).toEqual(["persist start", "persist end", "clear", "retain"]);
  });
});

describe("project locations", () => {
  it("ignores broken entries on read", () => {
    localStorage.setItem(
      "orvex.projectLocations",
      JSON.stringify({ "/a": { path: "/a/", identity: "" }, "/b": { path: "/b/", identity: "linux:1:2" }, "/c": 5 }),
    );
    expect(projectLocationsPreference.load()).toEqual({ "/b": { path: "/b", identity: "linux:1:2" } });
    localStorage.setItem("orvex.projectLocations", "[1]");
    expect(projectLocationsPreference.load()).toEqual({});
  });

  it("remembers local projects, syncs a renamed one under its new key only, forgets", async () => {
    setHomeDirectory("/home/me");
    const disk = new Map([["/home/me/old", "linux:1:9"]]);
    bridge.handle("resolve_project_location", (args) => {
      const path = args.path as string;
      if (disk.has(path)) return { path, identity: disk.get(path) };
      for (const [p, id] of disk) if (id === args.identity) return { path: p, identity: id };
      return null;
    });
    await rememberProjectLocations(["/home/me/old", "~", "/", "remote://box/p", "/home/me"]);
    expect(bridge.calls.map((c) => c.args.path)).toEqual(["/home/me/old"]);
    expect(storedProjectLocation("/home/me/old/")).toEqual({ path: "/home/me/old", identity: "linux:1:9" });

    disk.clear();
    disk.set("/home/me/new", "linux:1:9");
    const [a, b] = [syncProjectLocation("/home/me/old"), syncProjectLocation("/home/me/old")];
    expect(await a).toEqual({ path: "/home/me/new", identity: "linux:1:9", moved: true });
    expect(await b).toEqual(await a);
    expect(bridge.calls.filter((c) => c.name === "resolve_project_location")).toHaveLength(2);
    expect(Object.keys(projectLocationsPreference.load())).toEqual(["/home/me/new"]);
    expect(await syncProjectLocation("~")).toEqual({ path: "~", identity: "", moved: false });

    disk.clear();
    expect(await syncProjectLocation("/home/me/new")).toBeNull();
    forgetProjectLocation("/home/me/new");
    expect(projectLocationsPreference.load()).toEqual({});
    setHomeDirectory(null);
  });
});
