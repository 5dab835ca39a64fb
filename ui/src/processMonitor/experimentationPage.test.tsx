import { afterEach, expect, it } from "vitest";
import { cleanup, fireEvent, render } from "@testing-library/react";
import { prefs } from "../lib/preferences";
import { ExperimentationPage } from "./views/ExperimentationPage";

afterEach(() => {
  cleanup();
  localStorage.removeItem("orvex.interactiveIdleMinutes");
});

it.each([
  // typed, what the field shows and the store holds once it is left
  ["5", "5", 5],
  ["", "15", 15],
  ["90", "60", 60],
])("the idle minutes typed as %j show as %s once the field is left, as stored", (typed, shown, stored) => {
  render(<ExperimentationPage {...({} as Parameters<typeof ExperimentationPage>[0])} />);
  const field = document.querySelector<HTMLInputElement>('input[aria-label="Interactive idle shutdown minutes"]')!;
  expect(field.value).toBe("15");
  field.focus();
  fireEvent.change(field, { target: { value: "" } });
  if (typed) fireEvent.change(field, { target: { value: typed } });
  fireEvent.blur(field);
  expect(field.value).toBe(shown);
  expect(prefs.interactiveIdleMinutes.load()).toBe(stored);
});
