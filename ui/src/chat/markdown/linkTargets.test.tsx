import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { cleanup, render } from "@testing-library/react";
import { FakeBridge } from "../../harness/testing/fakeBridge";
import { invalidate, setKnownProjectsSource } from "../../files";
import { decodeUriText } from "../../lib/paths";
import { MarkdownView } from "./MarkdownView";

const APP = "/w/app";

beforeEach(() => {
  cleanup();
  invalidate();
  const bridge = new FakeBridge().install();
  setKnownProjectsSource(() => ({ projects: [], groups: [] }));
  bridge.handle("list_project_files", () => []);
  bridge.handle("stat_files", (args) => (args.paths as string[]).map((path) => ({ path, mtimeMs: null })));
});
afterEach(() => cleanup());

// Link targets an agent may write: escapes that do not decode are kept as
// written, and the link still renders.
const cases: { target: string; decoded: string }[] = [
  { target: "coverage/100%ok.html", decoded: "coverage/100%ok.html" },
  { target: "notes/%zz.md", decoded: "notes/%zz.md" },
  { target: "a%E0%A4.md", decoded: "a%E0%A4.md" },
  { target: "my%20notes.md", decoded: "my notes.md" },
  { target: "docs/plain.md", decoded: "docs/plain.md" },
];

describe("markdown link targets", () => {
  it.each(cases)("$target", ({ target, decoded }) => {
    expect(decodeUriText(target)).toBe(decoded);
    const { container } = render(<MarkdownView text={`See [report](${target}) now.`} cwd={APP} />);
    const link = container.querySelector("a");
    expect(link?.textContent).toBe("report");
    expect(link?.getAttribute("data-file-link")).toBe(`${APP}/${decoded}`);
  });
});
