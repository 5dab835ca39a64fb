// The routing of file and git commands of remote projects, through the real
// wrappers, with the page's bridge answering as the core and a host would.
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { copyPath, listDir, readTextFile, setRemoteFileHandler, statFiles, workspaceCall } from "../files";
import { gitCommit, gitDiffIndex } from "../git";
import { setGitInvoker } from "../harness/gitContext";
import { forgetMachines, forwardWorkspaceCommand, installRemoteProjects } from "./index";

interface Sent {
  name: string;
  args: Record<string, unknown>;
}

let sent: Sent[];
let hostAnswer: (command: string, args: Record<string, unknown>) => unknown;

function bridge(machines: unknown[]) {
  window.__ORVEX__ = {
    invoke: async (name: string, args?: unknown) => {
      const a = (args ?? {}) as Record<string, unknown>;
      sent.push({ name, args: a });
      if (name === "remote_machines") return machines;
      if (name === "remote_request") {
        const params = a.params as { command: string; args: Record<string, unknown> };
        return hostAnswer(params.command, params.args);
      }
      return `local:${name}`;
    },
    listen: () => () => undefined,
  };
}

const machine = { id: "m1", name: "Box", endpoint: "http://127.0.0.1:3774", environmentId: "env" };

beforeEach(() => {
  sent = [];
  hostAnswer = () => null;
  forgetMachines();
  bridge([machine]);
  installRemoteProjects();
});
afterEach(() => {
  delete window.__ORVEX__;
  setRemoteFileHandler(null);
});

const hostCalls = () => sent.filter((s) => s.name === "remote_request").map((s) => s.args);

describe("routing", () => {
  it.each([
    ["path", { path: "remote://env/a" }],
    ["cwd", { cwd: "remote://env/a" }],
    ["parent", { parent: "remote://env/a" }],
    ["from", { from: "remote://env/a", destParent: "remote://env/b" }],
    ["destParent", { destParent: "remote://env/b" }],
    ["paths", { paths: ["remote://env/a"] }],
    ["options.cwd", { query: "x", options: { cwd: "remote://env/a" } }],
  ])("a remote path under %s goes to the machine", async (_key, args) => {
    await workspaceCall("list_dir", args).catch(() => undefined);
    expect(hostCalls()).toHaveLength(1);
    expect(hostCalls()[0]).toMatchObject({ machineId: "m1", method: "workspace.run", params: { command: "list_dir" } });
  });

  it("sends local paths to the core", async () => {
    expect(await readTextFile("/home/me/a.txt")).toBe("local:read_text_file");
    expect(hostCalls()).toEqual([]);
  });

  it("without a handler a remote path fails with the connect text", async () => {
    setRemoteFileHandler(null);
    await expect(readTextFile("remote://env/a")).rejects.toThrow("Connect this project’s machine to open its files.");
  });

  it("git commands of a remote folder reach the machine, local ones the core", async () => {
    hostAnswer = () => ({ files: [] });
    await gitDiffIndex("remote://env/repo").catch(() => undefined);
    expect(hostCalls()[0]).toMatchObject({ params: { command: "git_diff_index", args: { cwd: "/repo" } } });
    setGitInvoker((name, args) => workspaceCall(name, args));
  });
});

describe("errors", () => {
  it.each([
    ["a command outside the forwarded ones", () => workspaceCall("reveal_path", { path: "remote://env/a" }), "This isn’t available for projects on another machine yet."],
    ["a copy from a machine to this computer", () => copyPath("remote://env/a", "/home/me"), "Files can only be copied or moved within one machine."],
    ["a copy between two machines", () => copyPath("remote://env/a", "remote://other/b"), "Files can only be copied or moved within one machine."],
    ["a machine not stored here", () => listDir("remote://gone/a"), "This project’s machine isn’t connected on this computer."],
  ])("%s", async (_what, run, text) => {
    await expect(run()).rejects.toThrow(text);
    expect(hostCalls()).toEqual([]);
  });

  it("no remote path at all is not forwarded", async () => {
    await expect(forwardWorkspaceCommand("list_dir", { path: 7 })).rejects.toThrow("This isn’t available for projects on another machine yet.");
  });

  it.each([["Unsupported workspace command: git_stash"], ["unsupported HOST METHOD workspace.run"], ["Unsupported remote operation"]])(
    "a host that does not know the command (%s) asks for an update",
    async (message) => {
      hostAnswer = () => {
        throw new Error(message);
      };
      await expect(listDir("remote://env/a")).rejects.toThrow("Update Orvex Host in Connections settings to use this project’s files.");
    },
  );

  it("other host errors pass unchanged", async () => {
    hostAnswer = () => {
      throw new Error("No such file or directory");
    };
    await expect(listDir("remote://env/a")).rejects.toThrow("No such file or directory");
  });
});

describe("conversions", () => {
  it("commit names stay relative while the folder becomes a host path", async () => {
    await gitCommit("remote://env/repo", "msg", false, ["src/a.ts", "b.ts"]).catch(() => undefined);
    expect(hostCalls()[0].params).toMatchObject({ command: "git_commit", args: { cwd: "/repo", paths: ["src/a.ts", "b.ts"] } });
  });

  it("a Windows host keeps its drive letters both ways", async () => {
    hostAnswer = () => [{ name: "a", path: "C:/work/app/a", isDir: false }];
    const list = await listDir("remote://env/C:/work/app");
    expect(hostCalls()[0].params).toMatchObject({ args: { path: "C:/work/app" } });
    expect(list[0].path).toBe("remote://env/C:/work/app/a");
  });

  it.each([
    ["list_dir", { path: "remote://env/p" }, [{ path: "/p/a" }], [{ path: "remote://env/p/a" }]],
    ["stat_files", { paths: ["remote://env/p/a"] }, [{ path: "/p/a", size: 1 }], [{ path: "remote://env/p/a", size: 1 }]],
    ["git_diff_index", { cwd: "remote://env/repo/" }, { files: [{ path: "src/a.ts" }], x: 1 }, { files: [{ path: "remote://env/repo/src/a.ts" }], x: 1 }],
    ["git_file_diff", { cwd: "remote://env/repo", relative: "a" }, { path: "a", hunks: [] }, { path: "remote://env/repo/a", hunks: [] }],
    ["git_commit_files", { cwd: "remote://env/repo", sha: "1" }, [{ path: "a" }], [{ path: "remote://env/repo/a" }]],
    ["search_project", { query: "x", options: { cwd: "remote://env/p" } }, { matches: [{ path: "/p/a", line: 2 }] }, { matches: [{ path: "remote://env/p/a", line: 2 }] }],
    ["git_worktrees", { cwd: "remote://env/p" }, { defaultRoot: "/w", worktrees: [{ path: "/w/one" }] }, { defaultRoot: "remote://env/w", worktrees: [{ path: "remote://env/w/one" }] }],
    ["git_locate_files", { paths: ["remote://env/p/a"] }, [{ root: "/p" }, null], [{ root: "remote://env/p" }, null]],
    ["rename_path", { path: "remote://env/p/a", name: "b" }, "/p/b", "remote://env/p/b"],
    ["read_text_file", { path: "remote://env/p/a" }, "/not/a/path", "/not/a/path"],
  ])("%s answers come back as remote paths", async (command, args, answer, expected) => {
    hostAnswer = () => answer;
    expect(await forwardWorkspaceCommand(command, args)).toEqual(expected);
  });

  it("a search sends its folder inside the options as a host path", async () => {
    hostAnswer = () => ({ matches: [] });
    await forwardWorkspaceCommand("search_project", { query: "x", options: { cwd: "remote://env/p", limit: 5 } });
    expect(hostCalls()[0].params).toMatchObject({ args: { query: "x", options: { cwd: "/p", limit: 5 } } });
  });

  it.each([
    ["git_worktrees", "text"],
    ["list_dir", { unexpected: true }],
    ["search_project", { matches: "none" }],
    ["git_diff_index", [1, 2]],
  ])("a %s answer of the wrong shape comes back untouched", async (command, answer) => {
    hostAnswer = () => answer;
    expect(await forwardWorkspaceCommand(command, { cwd: "remote://env/p", path: "remote://env/p" })).toEqual(answer);
  });

  it("stat answers of two machines come back in request order", async () => {
    hostAnswer = (_c, args) => (args.paths as string[]).map((p) => ({ path: p, mtime: 1 }));
    const stats = await statFiles(["remote://env/a", "/local/b"]).catch((e: Error) => e.message);
    expect(Array.isArray(stats) ? stats[0].path : stats).toBe("remote://env/a");
  });
});
