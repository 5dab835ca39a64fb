// A loopback server speaking the Anthropic Messages API (streaming and not)
// for the real `claude` to talk to offline. `answerFor(request)` picks each
// answer from the request body: {id, deltas: [text...]} or {id, tool: {id,
// name, input}} (with `model` when another model than the one asked for
// answers), held back `holdMs` after its start (or until the promise
// `heldUntil` settles, with pings meanwhile) when given, or {status,
// error: {type, message}} for a refusal the API gives; requests without tools
// (titles and the like) get "ok".
import { startFakeServer } from "./fakeServer.mjs";

export const FAKE_USAGE = { input_tokens: 20, output_tokens: 7, cache_read_input_tokens: 300, cache_creation_input_tokens: 0 };

// The texts of a message's content; tool results read as "<tool_result>".
export const contentTexts = (content) =>
  typeof content === "string"
    ? [content]
    : (content ?? []).flatMap((c) => (c.type === "text" ? [c.text] : c.type === "tool_result" ? ["<tool_result>"] : []));

// `toolless` answers the requests that offer no tools (a tool-less run's
// prompts); without it they get "ok".
export function startFakeAnthropic(answerFor, { port = 0, toolless } = {}) {
  return startFakeServer(port, (req, res, parsed, requests) => {
    if (!req.url.startsWith("/v1/messages")) return void res.writeHead(404, { "content-type": "application/json" }).end("{}");
    if (req.url.startsWith("/v1/messages/count_tokens")) return void res.writeHead(200, { "content-type": "application/json" }).end(JSON.stringify({ input_tokens: 20 }));
    requests.push(parsed);
    const answer = parsed.tools?.length ? answerFor(parsed) : (toolless?.(parsed) ?? { deltas: ["ok"], id: "msg_side" });
    // An answer may name the model that gave it, as the API does when it answers with another one.
    const model = answer.model ?? parsed.model ?? "claude-sonnet-4-6";
    if (answer.status) return void res.writeHead(answer.status, { "content-type": "application/json" }).end(JSON.stringify({ type: "error", error: answer.error }));
    const message = { id: answer.id, type: "message", role: "assistant", model, content: [], stop_reason: null, stop_sequence: null, usage: { ...FAKE_USAGE, output_tokens: 1 } };
    if (!parsed.stream) {
      res.writeHead(200, { "content-type": "application/json" });
      return void res.end(JSON.stringify({ ...message, content: [{ type: "text", text: (answer.deltas ?? ["ok"]).join("") }], stop_reason: "end_turn", usage: FAKE_USAGE }));
    }
    res.writeHead(200, { "content-type": "text/event-stream" });
    const ev = (type, data) => res.write(`event: ${type}\ndata: ${JSON.stringify({ type, ...data })}\n\n`);
    ev("message_start", { message });
    // `holdMs` keeps the answer back after its start, as a slow model would.
    if (answer.holdMs) return void setTimeout(() => streamRest(ev, res, answer), answer.holdMs);
    if (answer.heldUntil) {
      const ping = setInterval(() => !res.destroyed && ev("ping", {}), 2000);
      return void Promise.resolve(answer.heldUntil).then(() => {
        clearInterval(ping);
        if (!res.destroyed) streamRest(ev, res, answer);
      });
    }
    streamRest(ev, res, answer);
  });
}

function streamRest(ev, res, answer) {
  if (answer.tool) {
    ev("content_block_start", { index: 0, content_block: { type: "tool_use", id: answer.tool.id, name: answer.tool.name, input: {} } });
    ev("content_block_delta", { index: 0, delta: { type: "input_json_delta", partial_json: JSON.stringify(answer.tool.input) } });
  } else {
    ev("content_block_start", { index: 0, content_block: { type: "text", text: "" } });
    for (const text of answer.deltas) ev("content_block_delta", { index: 0, delta: { type: "text_delta", text } });
  }
  ev("content_block_stop", { index: 0 });
  ev("message_delta", { delta: { stop_reason: answer.tool ? "tool_use" : "end_turn", stop_sequence: null }, usage: { output_tokens: FAKE_USAGE.output_tokens } });
  ev("message_stop", {});
  res.end();
}
