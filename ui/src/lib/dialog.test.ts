import { readdirSync, readFileSync, statSync } from "node:fs";
import { join, resolve } from "node:path";
import { confirmDialog, showDialog } from "./dialog";

function bridge(answer: (args: Record<string, unknown>) => unknown) {
  const calls: Array<{ name: string; args: Record<string, unknown> }> = [];
  window.__ORVEX__ = {
    invoke: async (name, args) => {
      calls.push({ name, args: args as Record<string, unknown> });
      return answer(args as Record<string, unknown>);
    },
    listen: () => () => {},
  };
  return calls;
}

afterEach(() => delete window.__ORVEX__);

describe("dialogs", () => {
  it("asks with the title Orvex and resolves true only for the confirm button", async () => {
    const calls = bridge(() => "Delete");
    expect(await confirmDialog("Delete the folder?", "Delete")).toBe(true);
    expect(calls[0]).toEqual({
      name: "plugin:dialog|message",
      args: { message: "Delete the folder?", title: "Orvex", kind: "warning", buttons: { OkCancelCustom: ["Delete", "Cancel"] } },
    });
    bridge(() => "Cancel");
    expect(await confirmDialog("Delete the folder?", "Delete")).toBe(false);
    bridge(() => null);
    expect(await confirmDialog("Delete?", "Delete")).toBe(false);
    bridge(() => {
      throw new Error("closed");
    });
    expect(await confirmDialog("Delete?", "Delete")).toBe(false);
    delete window.__ORVEX__;
    expect(await confirmDialog("Delete?")).toBe(false);
  });

  it("shows messages with their kind", async () => {
    const calls = bridge(() => "Ok");
    expect(await showDialog({ message: "Saved", kind: "info" })).toBe(true);
    expect(calls[0].args).toEqual({ message: "Saved", title: "Orvex", kind: "info" });
  });

  it("is the only road: no front-end module calls window.confirm", () => {
    const files: string[] = [];
    const walk = (dir: string) => {
      for (const name of readdirSync(dir)) {
        const path = join(dir, name);
        if (statSync(path).isDirectory()) walk(path);
        else if (/\.tsx?$/.test(name) && !/\.test\.tsx?$/.test(name)) files.push(path);
      }
    };
    walk(resolve(__dirname, ".."));
    // A call of the global, not a method of that name being declared ("async confirm(…) {").
    const offenders = files.filter((file) => /\bwindow\.confirm\s*\(|(^|[^.\w])(?<!(async|function|get|set) )confirm\s*\(/m.test(readFileSync(file, "utf8")));
    expect(offenders).toEqual([]);
  });
});
