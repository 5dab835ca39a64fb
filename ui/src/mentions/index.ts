// File mentions in prompts: labels, the mention at the caret, suggestions,
// mentions in finished text and the footer sent with a prompt.
export * from "./mentions";
