// The Aside link's model lookup in a window: a window that has not loaded an
// agent tool's own model list yet loads it before it calls a model gone.
import { afterEach, expect, it } from "vitest";
import { registerModelCatalog, resetModelRegistryForTests } from "../harness/modelRegistry";
import { setPickerRefresh } from "../models";
import { createSessionTab, createWorkspaceStore, newSession } from "../workspace";
import { testWorkspaceState } from "../workspace/testing/workspaceState";
import { asideBridgeOps } from "./asideHost";

afterEach(() => {
  setPickerRefresh(null);
  resetModelRegistryForTests();
});

it("a model only the tool's own list holds is found once that list has loaded, and a model of no list is gone", async () => {
  resetModelRegistryForTests();
  const asked: string[][] = [];
  setPickerRefresh(async (harnesses) => {
    asked.push(harnesses);
    registerModelCatalog("claude", [{ id: "claude:probed-only", harness: "claude", name: "Probed only" }]);
  });
  const ops = asideBridgeOps(createWorkspaceStore(testWorkspaceState([createSessionTab("s")], [newSession({ id: "s", cwd: "/p" })])));
  expect((await ops.findModel("claude", "claude:probed-only"))?.name).toBe("Probed only");
  expect(asked).toEqual([["claude"]]);
  // With the list loaded, a model it lacks is gone without loading it again.
  expect(await ops.findModel("claude", "claude:never-offered")).toBeUndefined();
  expect(asked).toHaveLength(1);
});
