import { describe, expect, it } from "vitest";
import { connectedText, jobIdOf, machineCheck, machineReach, removedText, revokeFailedText, sshBeginArgs, validPort } from "./machinesSettings";

const machine = { id: "m", name: "Box", endpoint: "http://127.0.0.1:3774", environmentId: "env" };
const full = ["workspace.run", "git.worktreeCreate"];

describe("the SSH form", () => {
  it.each([
    ["", null],
    ["  ", null],
    ["22", 22],
    [" 2222 ", 2222],
  ])("port %j is sent as %j", (port, sent) => {
    expect(sshBeginArgs("  me@box ", " Box ", port)).toEqual({ target: "me@box", name: "Box", port: sent });
  });

  it.each([["", true], ["22", true], ["65535", true], ["0", false], ["65536", false], ["2x", false], ["x", false], ["-1", false]])("port %j valid: %s", (port, ok) => {
    expect(validPort(port)).toBe(ok);
  });

  it("reads the job id of a start", () => {
    expect(jobIdOf("job-1")).toBe("job-1");
    expect(() => jobIdOf(null)).toThrow("The set-up did not start");
  });
});

describe("machine rows", () => {
  it.each([
    ["an SSH machine with a port", { ssh: { target: "me@box", port: 2222 } }, "SSH · me@box · port 2222"],
    ["an SSH machine left to its SSH config", { ssh: { target: "box", port: null } }, "SSH · box"],
    ["a machine added by URL", { ssh: null }, "http://127.0.0.1:3774"],
  ])("%s is reached as %j", (_what, extra, line) => {
    expect(machineReach({ ...machine, ...extra })).toBe(line);
  });
});

describe("machine status lines", () => {
  it.each([
    ["a full host", { environmentId: "env", providers: ["codex"], capabilities: full }, false, "Connected", false],
    ["no provider", { environmentId: "env", providers: [], capabilities: full }, false, "Connected · install a supported provider on the host", false],
    ["an old host", { environmentId: "env", providers: ["codex"], capabilities: ["workspace.run"] }, false, "Connected · host update needed for Explorer and Changes", true],
    ["another identity", { environmentId: "other", providers: ["codex"], capabilities: full }, false, "Offline · reconnect to check access", undefined],
    ["a failed request", null, true, "Offline · reconnect to check access", undefined],
  ])("%s", (_what, reply, failed, text, updateNeeded) => {
    expect(machineCheck(machine, reply, failed)).toEqual(updateNeeded === undefined ? { text } : { text, updateNeeded });
  });
});

describe("texts", () => {
  it("names the machine", () => {
    expect(connectedText("Box", true)).toBe("Box was updated and reconnected.");
    expect(connectedText("Box", false)).toBe("Box is connected. To work on it, click + next to Projects in the project rail and choose Open folder on a machine.");
    expect(revokeFailedText("Box", "Machine is unreachable")).toMatch(/^Could not revoke access, so Box was not removed: Machine is unreachable\. /);
    expect(removedText("Box", true)).toBe("Box was removed and this desktop's access was revoked. The host and its sessions keep running.");
  });
});
