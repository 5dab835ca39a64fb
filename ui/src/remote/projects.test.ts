import { beforeEach, describe, expect, it } from "vitest";
import { recordRemoteProject, remoteProjectFor, remoteProjectRecords, remoteSessionFolder, REMOTE_PROJECTS_KEY } from "./projects";
import { machineMatches } from "./OpenFolderOnMachineDialog";

beforeEach(() => localStorage.clear());

describe("remote project records", () => {
  it("records a host project under its key and finds it with or without trailing slashes", () => {
    const seen: string[] = [];
    const on = (e: Event) => seen.push((e as CustomEvent<{ key: string }>).detail.key);
    window.addEventListener("orvex:remote-projects-changed", on);
    const record = recordRemoteProject("env", { id: "p1", cwd: "/home/me/app/" });
    window.removeEventListener("orvex:remote-projects-changed", on);
    expect(record).toEqual({ key: "remote://env/home/me/app", environmentId: "env", projectId: "p1", cwd: "/home/me/app/" });
    expect(seen).toEqual(["remote://env/home/me/app"]);
    expect(remoteProjectFor("remote://env/home/me/app//")).toEqual(record);
    expect(remoteProjectFor("remote://other/home/me/app")).toBeNull();
    expect(remoteProjectFor("/home/me/app")).toBeNull();
  });

  it("finds a record stored under an older key by its environment and folder", () => {
    localStorage.setItem(REMOTE_PROJECTS_KEY, JSON.stringify({ old: { key: "old", environmentId: "env", projectId: "p", cwd: "D:\\src" } }));
    expect(remoteProjectFor("remote://env/D:/src")?.projectId).toBe("p");
  });

  it.each([["not json {"], ["[1,2]"], ["\"text\""], ["null"], [JSON.stringify({ a: { key: 1 }, b: null })]])("the stored value %s reads as no records", (raw) => {
    localStorage.setItem(REMOTE_PROJECTS_KEY, raw);
    expect(remoteProjectRecords()).toEqual([]);
    expect(recordRemoteProject("env", { id: "p", cwd: "/x" }).key).toBe("remote://env/x");
    expect(remoteProjectRecords()).toHaveLength(1);
  });
});

describe("session folders", () => {
  const record = { key: "remote://env/repo", environmentId: "env", projectId: "p", cwd: "/repo" };
  it.each([
    ["a chosen worktree", "/repo", "/wt/one", "remote://env/wt/one"],
    ["a worktree given as a remote path", "/repo", "remote://env/wt/two", "remote://env/wt/two"],
    ["a remote session folder", "remote://env/repo/sub", null, "remote://env/repo/sub"],
    ["a host subfolder", "/repo/sub", null, "remote://env/repo/sub"],
    ["the project folder", "/repo/", null, "remote://env/repo"],
    ["no folder", null, null, "remote://env/repo"],
  ])("%s", (_what, cwd, worktree, folder) => {
    expect(remoteSessionFolder(record, cwd, worktree)).toBe(folder);
  });
});

describe("the machine search of the open-folder dialog", () => {
  const box = { id: "m1", name: "Build box", endpoint: "http://127.0.0.1:3774", environmentId: "e1", ssh: { target: "me@build.example" } };
  it.each([
    ["", true],
    ["build", true],
    ["ME@BUILD", true],
    ["127.0.0.1", true],
    ["laptop", false],
  ])("%j finds the machine: %s", (query, found) => {
    expect(machineMatches(box, query)).toBe(found);
  });
});
