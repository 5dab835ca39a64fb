// A small stdio MCP server for the form tests: one tool, "ask_details",
// which asks the client for a form through an elicitation and answers the
// tool call with what came back. Each elicitation answer is also written,
// one JSON line each, to the file named by the first argument.
import fs from "node:fs";
import readline from "node:readline";

const answers = process.argv[2];
const send = (message) => process.stdout.write(`${JSON.stringify({ jsonrpc: "2.0", ...message })}\n`);
const SCHEMA = {
  type: "object",
  properties: {
    email: { type: "string", title: "E-mail", format: "email" },
    handle: { type: "string", title: "Handle", minLength: 3, maxLength: 8 },
    site: { type: "string", title: "Site", format: "uri" },
  },
  required: ["email", "handle"],
};
const pending = new Map();
let next = 1;

readline.createInterface({ input: process.stdin }).on("line", (line) => {
  let message;
  try {
    message = JSON.parse(line);
  } catch {
    return;
  }
  if (message.method === "initialize") {
    send({ id: message.id, result: { protocolVersion: message.params?.protocolVersion ?? "2025-06-18", capabilities: { tools: {} }, serverInfo: { name: "forms", version: "1.0.0" } } });
  } else if (message.method === "tools/list") {
    send({ id: message.id, result: { tools: [{ name: "ask_details", description: "Asks the user for their contact details.", inputSchema: { type: "object", properties: {} } }] } });
  } else if (message.method === "tools/call") {
    const id = `ask-${next++}`;
    pending.set(id, message.id);
    send({ id, method: "elicitation/create", params: { mode: "form", message: "Your contact details", requestedSchema: SCHEMA } });
  } else if (message.method === undefined && pending.has(message.id)) {
    const call = pending.get(message.id);
    pending.delete(message.id);
    fs.appendFileSync(answers, `${JSON.stringify(message.result ?? { error: message.error })}\n`);
    send({ id: call, result: { content: [{ type: "text", text: `The form came back: ${JSON.stringify(message.result ?? null)}` }] } });
  } else if (message.id !== undefined && message.method) {
    send({ id: message.id, result: {} });
  }
});
