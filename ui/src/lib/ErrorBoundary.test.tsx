import { afterEach, describe, expect, it, vi } from "vitest";
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { ErrorBoundary } from "./ErrorBoundary";

afterEach(() => cleanup());

describe("ErrorBoundary", () => {
  it("shows the failure in the view's place and mounts the view again on Reload", () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    let fail = true;
    function View() {
      if (fail) throw new URIError("URI malformed");
      return <p>transcript</p>;
    }
    render(
      <div>
        <span>title bar</span>
        <ErrorBoundary name="The transcript">
          <View />
        </ErrorBoundary>
      </div>,
    );
    expect(screen.getByRole("alert").textContent).toContain("This view failed");
    expect(screen.getByText("URIError: URI malformed")).toBeTruthy();
    expect(screen.getByText("title bar")).toBeTruthy();
    fail = false;
    fireEvent.click(screen.getByRole("button", { name: "Reload" }));
    expect(screen.getByText("transcript")).toBeTruthy();
    expect(screen.queryByRole("alert")).toBeNull();
  });
});
