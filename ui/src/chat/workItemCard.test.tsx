import { render } from "@testing-library/react";
import { WorkItemCard } from "./UserMessage";

describe("the GitHub work item card of a user message", () => {
  it.each([
    ["Look at https://github.com/acme/app/pull/42.", "pr", "Pull requestacme/app #42"],
    ["see (https://github.com/acme/app/issues/7)", "issue", "Issueacme/app #7"],
    ["https://github.com/acme/app/pull/042", null, null],
    ["https://gitlab.com/acme/app/pull/42", null, null],
    ["https://github.com/acme/app", null, null],
    ["no link here", null, null],
  ])("%s", (text, kind, shown) => {
    const view = render(<WorkItemCard text={text} />);
    const card = view.container.querySelector("[data-work-item-card]");
    expect(card?.getAttribute("data-work-item-card") ?? null).toBe(kind);
    expect(card?.textContent ?? null).toBe(shown);
  });
});
