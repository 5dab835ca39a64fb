// The fake models behind the real codex and opencode in the end-to-end tests:
// a shell call that makes "{tool}-marker" when asked for the marker, a short
// answer after the call's output, a greeting otherwise.

export function codexAnswerFor({ input = [] }) {
  const items = Array.isArray(input) ? input : [];
  if (items.at(-1)?.type === "function_call_output") return { deltas: ["The command", " ran."] };
  const asked = JSON.stringify(items.filter((i) => i.role === "user").at(-1) ?? "");
  if (asked.includes("Make the marker")) return { call: { name: "exec_command", arguments: { cmd: "touch codex-marker" } } };
  return { deltas: ["Hello", " from", " the fake Codex model."] };
}

export function openCodeAnswerFor({ messages = [] }) {
  if (messages.at(-1)?.role === "tool") return { deltas: ["The command", " ran."] };
  const asked = JSON.stringify(messages.filter((m) => m.role === "user").at(-1) ?? "");
  if (asked.includes("Make the marker")) return { call: { name: "bash", arguments: { command: "touch opencode-marker", description: "Make the marker" } } };
  return { deltas: ["Hello", " from", " the fake OpenCode model."] };
}
