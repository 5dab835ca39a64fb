import { beforeEach, describe, expect, it, vi } from "vitest";
import { FakeBridge, useFakeBridge } from "../harness/testing/fakeBridge";
import { ORVO_FILES_CHANGED_EVENT, agentFiles, resetOrvoFilesForTests, updateAgentFile, writeAgentFile, OrvoFileConflict } from "./files";
import { ROSTER_KEY, loadOrvoRoster, resetOrvoRosterForTests } from "./roster";

const EMPTY = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
const fake = useFakeBridge(() => {
  resetOrvoFilesForTests();
  resetOrvoRosterForTests();
  localStorage.clear();
});
let bridge: FakeBridge;
// A folder of files behind the three commands, hashed by content.
let disk: Record<string, string>;
const hash = (t: string | undefined) => (t === undefined || t === "" ? EMPTY : `h:${t}`);
beforeEach(() => {
  bridge = fake();
  disk = {};
  bridge.handle("orvo_load", (a) => ({ id: a.orvo, dir: "/d", soul: disk["SOUL.md"] ?? null, soulHash: hash(disk["SOUL.md"]), memory: disk["MEMORY.md"] ?? "", memoryHash: hash(disk["MEMORY.md"]), memoryPath: "/d/MEMORY.md", topics: [] }));
  bridge.handle("orvo_read", (a) => ({ text: disk[a.path as string] ?? null, hash: hash(disk[a.path as string]) }));
  bridge.handle("orvo_save", (a) => {
    const path = a.path as string;
    if (a.expectedHash != null && a.expectedHash !== hash(disk[path])) throw new Error("conflict");
    disk[path] = a.text as string;
    return hash(disk[path]);
  });
});

describe("orvo files", () => {
  it("writes the carried-over instructions as the first soul and drops the legacy fields", async () => {
    localStorage.setItem(ROSTER_KEY, JSON.stringify([{ id: "o1", instructions: "- Be brief", legacyProject: "/p" }]));
    const [a, b] = await Promise.all([agentFiles("o1"), agentFiles("o1")]);
    expect(a).toBe(b);
    expect(a.soul).toBe("# Soul\n\n## Standing instructions\n- Be brief\n");
    expect(bridge.calls.filter((c) => c.name === "orvo_load")).toHaveLength(1);
    expect(bridge.calls[0].args).toMatchObject({ legacyProject: "/p" });
    expect(loadOrvoRoster()[0]).not.toHaveProperty("instructions");
    expect(loadOrvoRoster()[0]).not.toHaveProperty("legacyProject");
    await agentFiles("o1");
    expect(bridge.calls.filter((c) => c.name === "orvo_load").at(-1)!.args).toMatchObject({ legacyProject: null });
  });

  it("turns conflicts into the conflict error and raises the change event on saves", async () => {
    const changed = vi.fn();
    window.addEventListener(ORVO_FILES_CHANGED_EVENT, changed);
    await writeAgentFile("o1", "MEMORY.md", "a", EMPTY);
    await expect(writeAgentFile("o1", "MEMORY.md", "b", EMPTY)).rejects.toThrow(OrvoFileConflict);
    await expect(writeAgentFile("o1", "MEMORY.md", "b", EMPTY)).rejects.toThrow("The file changed while you were editing");
    expect(changed).toHaveBeenCalledTimes(1);
    window.removeEventListener(ORVO_FILES_CHANGED_EVENT, changed);
  });

  it("read-modify-write retries a conflict", async () => {
    disk["MEMORY.md"] = "one\n";
    let raced = false;
    const next = await updateAgentFile("o1", "memory", (t) => {
      if (!raced) {
        raced = true;
        disk["MEMORY.md"] = "two\n";
      }
      return `${t}added\n`;
    });
    expect(disk["MEMORY.md"]).toBe("two\nadded\n");
    expect(next).toBe(hash("two\nadded\n"));
  });
});
