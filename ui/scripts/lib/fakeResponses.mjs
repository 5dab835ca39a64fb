// A loopback server speaking the OpenAI Responses streaming API for the real
// `codex` to talk to offline: every POST to ".../responses" streams one
// assistant message made of the given deltas, or, when `answer` is a function
// of the request body, what it returns: {deltas: [text...]} or {call: {name,
// arguments, namespace?}} for a function call (the namespace of a tool the
// request offered inside one, as MCP tools are).
import { startFakeServer } from "./fakeServer.mjs";

export const FAKE_RESPONSES_USAGE = {
  input_tokens: 1200,
  input_tokens_details: { cached_tokens: 200 },
  output_tokens: 12,
  output_tokens_details: { reasoning_tokens: 0 },
  total_tokens: 1212,
};

export function startFakeResponses(answer = ["Hello", " from", " the fake model."], { port = 0 } = {}) {
  const sse = (res, type, body) => res.write(`event: ${type}\ndata: ${JSON.stringify({ type, ...body })}\n\n`);
  return startFakeServer(port, async (req, res, parsed, requests) => {
    if (!req.url.endsWith("/responses")) return void res.writeHead(404).end();
    const n = requests.push(parsed);
    const reply = typeof answer === "function" ? await answer(parsed) : { deltas: answer };
    res.writeHead(200, { "content-type": "text/event-stream" });
    const id = `resp_fixture_${n}`;
    sse(res, "response.created", { response: { id, status: "in_progress", output: [] } });
    if (reply.call) {
      const call = { id: `fc_fixture_${n}`, type: "function_call", status: "in_progress", call_id: `call_fixture_${n}`, name: reply.call.name, ...(reply.call.namespace ? { namespace: reply.call.namespace } : {}), arguments: "" };
      const args = JSON.stringify(reply.call.arguments);
      sse(res, "response.output_item.added", { output_index: 0, item: call });
      sse(res, "response.function_call_arguments.delta", { output_index: 0, item_id: call.id, delta: args });
      sse(res, "response.function_call_arguments.done", { output_index: 0, item_id: call.id, arguments: args });
      const done = { ...call, status: "completed", arguments: args };
      sse(res, "response.output_item.done", { output_index: 0, item: done });
      sse(res, "response.completed", { response: { id, status: "completed", output: [done], usage: FAKE_RESPONSES_USAGE } });
      return void res.end();
    }
    const deltas = reply.deltas;
    const item = { id: `msg_fixture_${n}`, type: "message", role: "assistant", status: "in_progress", content: [] };
    sse(res, "response.output_item.added", { output_index: 0, item });
    sse(res, "response.content_part.added", { output_index: 0, item_id: item.id, content_index: 0, part: { type: "output_text", text: "" } });
    for (const delta of deltas) sse(res, "response.output_text.delta", { output_index: 0, item_id: item.id, content_index: 0, delta });
    const text = deltas.join("");
    sse(res, "response.output_text.done", { output_index: 0, item_id: item.id, content_index: 0, text });
    const done = { ...item, status: "completed", content: [{ type: "output_text", text, annotations: [] }] };
    sse(res, "response.output_item.done", { output_index: 0, item: done });
    sse(res, "response.completed", { response: { id, status: "completed", output: [done], usage: FAKE_RESPONSES_USAGE } });
    res.end();
  });
}

// A Codex config.toml that sends every turn to the fake server.
export function fakeCodexConfig(port, { envKey } = {}) {
  return (
    `model = "gpt-fixture"\nmodel_provider = "fixture"\n\n[model_providers.fixture]\nname = "fixture"\n` +
    `base_url = "http://127.0.0.1:${port}/v1"\nwire_api = "responses"\n` +
    (envKey ? `env_key = "${envKey}"\n` : "")
  );
}
