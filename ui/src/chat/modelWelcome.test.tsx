import { describe, expect, it } from "vitest";
import { render } from "@testing-library/react";
import { createRef } from "react";
import { ModelWelcome } from "./ModelWelcome";

describe("model welcome", () => {
  it("plays only when the model is switched to one with a scene", () => {
    const pane = createRef<HTMLDivElement>();
    const view = (model: string) => (
      <div ref={pane}>
        <ModelWelcome pane={pane} harness="claude" model={model} />
      </div>
    );
    const r = render(view("claude:opus-5-5"));
    expect(r.container.querySelector("[data-model-welcome]")).toBeNull();
    r.rerender(view("claude:sonnet-4.6"));
    expect(r.container.querySelector("[data-model-welcome]")).toBeNull();
    r.rerender(view("claude:opus-5-5"));
    expect(r.container.querySelector("[data-model-welcome]")?.getAttribute("data-model-welcome")).toBe("opus");
  });
});
