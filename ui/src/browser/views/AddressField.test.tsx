import { createRef } from "react";
import { describe, expect, it, vi } from "vitest";
import { act, fireEvent, render, screen } from "@testing-library/react";
import type { BrowserTab } from "../store";
import { AddressField } from "./AddressField";

const tab: BrowserTab = { id: 1, url: "", title: "", loading: false, zoom: 1, size: null, fit: 1, opened: false, pending: null, picking: null, console: [], network: [] };

describe("AddressField", () => {
  it("keeps an edit begun right after the field lost focus: the late blur clears nothing once focus is back", () => {
    vi.useFakeTimers();
    try {
      const opened: string[] = [];
      const ref = createRef<HTMLInputElement>();
      render(<AddressField ref={ref} tab={tab} onOpen={(a) => opened.push(a)} />);
      const field = screen.getByLabelText("Address") as HTMLInputElement;
      act(() => field.focus());
      fireEvent.keyDown(field, { key: "Escape" });
      act(() => field.focus());
      fireEvent.change(field, { target: { value: "127.0.0.1:5173" } });
      act(() => void vi.advanceTimersByTime(200));
      expect(field.value).toBe("127.0.0.1:5173");
      fireEvent.keyDown(field, { key: "Enter" });
      expect(opened).toEqual(["http://127.0.0.1:5173"]);
    } finally {
      vi.useRealTimers();
    }
  });
});
