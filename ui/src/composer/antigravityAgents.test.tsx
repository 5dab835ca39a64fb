import { describe, expect, it } from "vitest";
import { render, waitFor } from "@testing-library/react";
import { AntigravityAgentPicker } from "./ToolbarPickers";

describe("Antigravity agent picker", () => {
  it("carries the read failure as its tooltip and keeps the default agent", async () => {
    const r = render(<AntigravityAgentPicker cwd="/nowhere" value={undefined} onChange={() => {}} onDone={() => {}} />);
    const button = await waitFor(() => {
      const b = r.getByRole("button", { name: "Agent: Default agent" });
      expect(b.getAttribute("data-antigravity-agents")).toBe("unavailable");
      return b;
    });
    expect(button.title).not.toBe("");
    expect(button.title).not.toBe("Choose the Antigravity CLI agent before sending the first message.");
  });
});
