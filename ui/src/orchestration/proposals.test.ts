import { describe, expect, it } from "vitest";
import type { ModelRecord } from "../harness/modelRegistry";
import { checkScope, parseProposal, pickedModelSettings, planningPrompt, proposalJson, repairPrompt, validateAssignments, validateSettings } from "./proposals";

const settings = validateSettings({
  maxWorkers: 2,
  choices: [
    { harness: "codex", model: "gpt-5", name: "GPT-5" },
    { harness: "codex", model: "shared", name: "Shared" },
    { harness: "claude", model: "shared", name: "Shared" },
    { harness: "claude", model: "sonnet", name: "Sonnet" },
  ],
});
const task = (extra: Record<string, unknown> = {}) => ({ id: "t1", title: "Parser", prompt: "Fix it", harness: "codex", model: "gpt-5", files: ["src"], ...extra });
const body = { title: "Plan", summary: "Two steps", tasks: [task()] };

describe("proposals", () => {
  it.each([
    ["in the tag with prose around it", `Here it is:\n<orvex_proposal>\n${JSON.stringify(body)}\n</orvex_proposal>\nDone.`],
    ["in a json block", "Plan:\n```json\n" + JSON.stringify(body) + "\n```"],
    ["bare", `  ${JSON.stringify(body)}\n`],
  ])("parses an answer %s", (_, answer) => {
    expect(parseProposal(answer, settings, "/p")).toMatchObject({ status: "ready", title: "Plan", tasks: [{ id: "t1", files: ["src"] }] });
    expect(JSON.parse(proposalJson(answer))).toEqual(body);
  });

  it.each([
    [[task({ harness: undefined, model: "sonnet" })], null, "claude"],
    [[task({ harness: "", model: "shared" })], "Provide a harness for assignment 1 (t1); use an exact harness/model pair from the available catalog", null],
    [Array.from({ length: 41 }, (_, i) => task({ id: `t${i}` })), "Provide 1 to 40 assignments", null],
    [[], "Provide 1 to 40 assignments", null],
    [[task({ dependsOn: ["t2"] }), task({ id: "t2", dependsOn: ["t1"] })], "Assignments have a dependency cycle", null],
    [[task(), task()], "Assignment IDs must be unique", null],
    [[task({ dependsOn: ["zz"] })], "A dependency references an unknown assignment", null],
    [[task({ model: "gpt-4" })], "The harness/model pair for assignment 1 (t1) is outside the available catalog: codex / gpt-4", null],
    [[task({ id: "a b" })], "Assignment IDs must contain letters, numbers, underscores or hyphens", null],
    [[task({ files: ["", " "] })], 'Assignment "t1" has no file scopes. Use project-relative paths, or \'.\' for the whole project', null],
  ])("validates %j", (tasks, error, harness) => {
    if (error) expect(() => validateAssignments(tasks, settings, "/p")).toThrow(error);
    else expect(validateAssignments(tasks, settings, "/p")[0].harness).toBe(harness);
  });

  it.each([
    ["/work/app", "."],
    ["/work/app/src/lib/", "src/lib"],
    ["./src//x", "src/x"],
    ["src\\win", "src/win"],
    ["/work/apps/x", 'Assignment "t1" uses file scope "/work/apps/x" outside the selected checkout "/work/app". Orchestration currently supports one checkout per run'],
    ["src/../etc", 'Assignment "t1" has invalid file scope "src/../etc". Use project-relative paths without \'..\', or \'.\' for the whole project'],
    ["C:foo", 'Assignment "t1" has invalid file scope "C:foo". Use project-relative paths, or \'.\' for the whole project'],
  ])("checks the scope %s", (scope, expected) => {
    if (expected.startsWith("Assignment")) expect(() => checkScope(scope, "t1", "/work/app")).toThrow(expected);
    else expect(checkScope(scope, "t1", "/work/app")).toBe(expected);
  });

  it("keeps an unusable answer and names what was wrong", () => {
    expect(parseProposal("[1]", settings, "/p")).toEqual({ status: "invalid", error: "Could not prepare the assignment card: Expected an assignment object", response: "[1]" });
    expect(parseProposal("no json here", settings, "/p").error?.startsWith("Could not prepare the assignment card: ")).toBe(true);
  });

  it("writes the planning and repair prompts", () => {
    const prompt = planningPrompt("/work/app", { maxWorkers: 3, choices: settings.choices.slice(0, 1) }, "Split the parser");
    const parts = prompt.split("\n\n");
    expect(parts).toHaveLength(10);
    expect(parts[4]).toBe('The exact checkout root is "/work/app". Every files entry must be "." or a path relative to this root. For example, a discovered absolute path beneath this root must be returned without the root prefix. Never use an absolute path or \'..\'.');
    expect(parts[7]).toBe("Parallel worker limit: 3");
    expect(parts[8]).toBe('<available_models>\n[{"harness":"codex","model":"gpt-5","name":"GPT-5"}]\n</available_models>');
    expect(parts[9]).toBe("<user_request>\nSplit the parser\n</user_request>");
    const repair = repairPrompt("/work/app", settings, "Split", undefined, "x".repeat(70_000));
    expect(repair).toContain("\n\nValidation error: The previous proposal was invalid\n\n<previous_response>\n" + "x".repeat(60_000) + "\n</previous_response>");
  });
});

describe("the card's model picker", () => {
  const effort = { id: "reasoningEffort", label: "Effort", kind: "select" as const, value: "medium", options: ["low", "medium", "high"].map((v) => ({ value: v, label: v })) };
  const fast = { id: "fast", label: "Fast", kind: "toggle" as const, value: "false", options: [] };
  const gpt: ModelRecord = { id: "gpt-5", harness: "codex", name: "GPT-5", settings: [effort, fast] };
  const plain: ModelRecord = { id: "sonnet", harness: "claude", name: "Sonnet" };
  const held = { harness: "codex", model: "gpt-5", modelSettings: { reasoningEffort: "high", fast: "true" } };
  it.each<[string, ModelRecord | undefined, { harness: string; model: string }, string | undefined, Record<string, string> | undefined]>([
    ["another model takes that model's defaults", gpt, { harness: "codex", model: "gpt-5" }, undefined, { reasoningEffort: "medium", fast: "false" }],
    ["keeping the pair keeps the task's settings", gpt, held, undefined, { reasoningEffort: "high", fast: "true" }],
    ["a chosen effort wins over the kept one", gpt, held, "low", { reasoningEffort: "low", fast: "true" }],
    ["an effort the model does not offer is ignored", gpt, { harness: "codex", model: "gpt-5" }, "ultra", { reasoningEffort: "medium", fast: "false" }],
    ["a model without settings has none", plain, { harness: "claude", model: "sonnet" }, undefined, undefined],
    ["a model the catalogue lacks has none", undefined, { harness: "claude", model: "gone" }, "low", undefined],
  ])("%s", (_name, model, pick, chosen, expected) => {
    const task = pick === held ? held : { harness: "codex", model: "older", modelSettings: { thinking: "on" } };
    expect(pickedModelSettings(task, model, pick, chosen)).toEqual(expected);
  });
});
