// The loopback HTTP server under the fake model servers: each request's body
// is read whole and parsed as JSON ({} when it is not), then handle(req, res,
// parsed, requests) answers it; the handler pushes what it counts as a model
// request onto `requests`. Resolves once listening on 127.0.0.1:port (0 picks
// a free one).
import { createServer } from "node:http";

export async function startFakeServer(port, handle) {
  const requests = [];
  const server = createServer((req, res) => {
    let body = "";
    req.on("data", (c) => (body += c));
    req.on("end", () => {
      let parsed = {};
      try {
        parsed = JSON.parse(body || "{}");
      } catch {
        parsed = {};
      }
      handle(req, res, parsed, requests);
    });
  });
  await new Promise((resolve, reject) => {
    server.once("error", reject);
    server.listen(port, "127.0.0.1", resolve);
  });
  return { server, port: server.address().port, requests, close: () => new Promise((r) => server.close(r)) };
}
