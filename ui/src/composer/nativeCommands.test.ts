import { describe, expect, it } from "vitest";
import { antigravityAdapter } from "../adapters/antigravity/agyAdapter";
import { commandEntries, filterCommands, tokenAtCaret } from "./commands";
import type { CommandEntry } from "../prompts";

describe("an Antigravity chat's report commands", () => {
  it.each([
    ["", ["credits", "models", "usage"]],
    ["quo", ["usage"]],
    ["us", ["usage"]],
    ["mod", ["models"]],
    ["cred", ["credits"]],
  ])("lists /%s", async (query, names) => {
    const list = (await antigravityAdapter.commands.discover("chat", "/p")).map((c) => ({ ...c, kind: "native" }) as CommandEntry);
    const entries = commandEntries({ harness: "antigravity-cli", skills: list, nativeCommands: true });
    const token = tokenAtCaret(`/${query}`, query.length + 1, true);
    expect(token?.kind).toBe("slash");
    const rows = filterCommands(entries, token!.query, true).filter((r) => r.entry.kind === "native");
    expect(rows.map((r) => r.entry.name)).toEqual(names);
  });

  it("describes each report", async () => {
    const list = await antigravityAdapter.commands.discover("chat", "/p");
    expect(list.map((c) => [c.name, c.description, c.aliases ?? []])).toEqual([
      ["usage", "Read the CLI's model quota report", ["quota"]],
      ["models", "List installed CLI models", []],
      ["credits", "Read the CLI's account credit report", []],
    ]);
  });
});
