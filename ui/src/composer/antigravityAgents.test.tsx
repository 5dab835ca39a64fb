import { describe, expect, it } from "vitest";
import { render, waitFor } from "@testing-library/react";
import { AntigravityAgentPicker } from "./ToolbarPickers";

describe("Antigravity agent picker", () => {
  it("says the agents are unavailable when the list cannot be read, with the reason as its tooltip", async () => {
    const r = render(<AntigravityAgentPicker cwd="/nowhere" value={undefined} onChange={() => {}} onDone={() => {}} />);
    const button = await waitFor(() => r.getByText("Agents unavailable").closest("button")!);
    expect(button.getAttribute("data-antigravity-agents")).toBe("unavailable");
    expect(button.title).not.toBe("");
  });
});
