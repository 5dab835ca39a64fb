import { act, render } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { LendableTabBody, lendTab } from "./tabLending";

describe("a lent workspace tab", () => {
  it("moves the same mounted body into the host and back, and only the tab lent", () => {
    const host = document.createElement("div");
    document.body.appendChild(host);
    const view = render(
      <>
        <div data-home="a">
          <LendableTabBody tabId="a">
            <input data-pane="a" defaultValue="typed" />
          </LendableTabBody>
        </div>
        <div data-home="b">
          <LendableTabBody tabId="b">
            <span data-pane="b" />
          </LendableTabBody>
        </div>
      </>,
    );
    const pane = view.container.querySelector<HTMLInputElement>('[data-pane="a"]')!;
    pane.value = "edited";
    let end = () => undefined as void;
    act(() => void (end = lendTab("a", host)));
    expect(host.querySelector('[data-pane="a"]')).toBe(pane);
    expect(pane.value).toBe("edited");
    expect(view.container.querySelector('[data-home="b"] [data-pane="b"]')).not.toBeNull();
    // A second loan replaces the first: the first tab goes home, the ending of the first loan changes nothing.
    let endB = () => undefined as void;
    act(() => void (endB = lendTab("b", host)));
    expect(view.container.querySelector('[data-home="a"] [data-pane="a"]')).toBe(pane);
    expect(host.querySelector('[data-pane="b"]')).not.toBeNull();
    act(() => end());
    expect(host.querySelector('[data-pane="b"]')).not.toBeNull();
    act(() => endB());
    expect(host.children.length).toBe(0);
    expect(view.container.querySelector('[data-home="b"] [data-pane="b"]')).not.toBeNull();
    view.unmount();
    host.remove();
  });
});
