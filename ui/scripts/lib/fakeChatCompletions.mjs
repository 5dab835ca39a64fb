// A loopback server speaking the OpenAI chat-completions streaming API, for
// the real `opencode` (through a provider `baseURL`) to talk to offline:
// every request streams one answer made of the given deltas, or, when
// `answer` is a function of the request body, what it returns: {deltas} or
// {call: {name, arguments}} for a tool call.
import { startFakeServer } from "./fakeServer.mjs";

export const FAKE_CHAT_USAGE = { prompt_tokens: 900, completion_tokens: 9, total_tokens: 909 };

export function startFakeChatCompletions(answer = ["Hello", " from", " the fake model."], { port = 0 } = {}) {
  return startFakeServer(port, (req, res, parsed, requests) => {
    if (!req.url.endsWith("/chat/completions")) return void res.writeHead(404).end();
    requests.push(parsed);
    res.writeHead(200, { "content-type": "text/event-stream" });
    const chunk = (delta, finish = null, usage) =>
      res.write(`data: ${JSON.stringify({ id: "chatcmpl-fixture", object: "chat.completion.chunk", created: 1, model: parsed.model, choices: [{ index: 0, delta, finish_reason: finish }], ...(usage ? { usage } : {}) })}\n\n`);
    const reply = typeof answer === "function" ? answer(parsed) : { deltas: answer };
    chunk({ role: "assistant", content: "" });
    if (reply.call) {
      const call = { index: 0, id: `call_fixture_${requests.length}`, type: "function", function: { name: reply.call.name, arguments: JSON.stringify(reply.call.arguments) } };
      chunk({ tool_calls: [call] });
      chunk({}, "tool_calls", FAKE_CHAT_USAGE);
    } else {
      for (const t of reply.deltas) chunk({ content: t });
      chunk({}, "stop", FAKE_CHAT_USAGE);
    }
    res.write("data: [DONE]\n\n");
    res.end();
  });
}

// An opencode.json for a project folder whose only provider is the fake server.
export function fakeOpenCodeConfig(port) {
  return JSON.stringify({
    $schema: "https://opencode.ai/config.json",
    provider: {
      fixture: {
        npm: "@ai-sdk/openai-compatible",
        name: "Fixture",
        options: { baseURL: `http://127.0.0.1:${port}/v1`, apiKey: "dummy" },
        models: { "fixture-model": { name: "Fixture model" } },
      },
    },
    model: "fixture/fixture-model",
    autoupdate: false,
    share: "disabled",
  });
}
