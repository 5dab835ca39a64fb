// A loopback HTTPS server standing in for Claude's OAuth usage endpoint, the
// way the program's core reaches it: its origin and a certificate authority of
// its own added to usage-endpoints.json in the program's data folder. The
// answer is asked of `answer(request)` on each call ({status, body}).
import { execFileSync } from "node:child_process";
import { createServer } from "node:https";
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { tmpdir } from "node:os";
import { E2E_WORK, setUsageEndpoints } from "./webdriver.mjs";

export const PROGRAM_DATA = join(E2E_WORK, "data", "com.orvex.desktop");

// A reading as Claude's usage endpoint writes it: utilization in percent and
// the window's reset time (by default the same hours ahead for every reading
// of this run, as within one real window).
const HOUR = 3_600_000;
const resetIn = (hours) => new Date(Math.ceil(Date.now() / HOUR) * HOUR + hours * HOUR).toISOString();
const FIVE_HOUR_RESET = resetIn(3);
const SEVEN_DAY_RESET = resetIn(4 * 24);
export const claudeReading = (fiveHour, sevenDay, { fiveHourResets = FIVE_HOUR_RESET, sevenDayResets = SEVEN_DAY_RESET } = {}) => ({
  status: 200,
  body: JSON.stringify({ five_hour: { utilization: fiveHour, resets_at: fiveHourResets }, seven_day: { utilization: sevenDay, resets_at: sevenDayResets } }),
});

export async function startUsageServer(answer) {
  const certs = mkdtempSync(join(tmpdir(), "orvex-usage-certs-"));
  execFileSync("openssl", ["req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-days", "1",
    "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-addext", "basicConstraints=critical,CA:TRUE",
    "-keyout", join(certs, "key.pem"), "-out", join(certs, "cert.pem")], { stdio: "ignore" });
  const seen = [];
  const server = createServer({ key: readFileSync(join(certs, "key.pem")), cert: readFileSync(join(certs, "cert.pem")) }, (req, res) => {
    const request = { path: req.url, authorization: req.headers.authorization, beta: req.headers["anthropic-beta"] };
    seen.push(request);
    const { status, body } = answer(request);
    res.writeHead(status, { "content-type": "application/json" });
    res.end(body);
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const restoreEndpoints = setUsageEndpoints({ claude: `https://127.0.0.1:${server.address().port}`, caBundle: join(certs, "cert.pem") });
  return {
    seen,
    close: async () => {
      await new Promise((resolve) => server.close(resolve));
      restoreEndpoints();
      rmSync(certs, { recursive: true, force: true });
    },
  };
}

// A Claude sign-in (an OAuth access token valid for an hour) in `folder`,
// the account's configuration folder.
export function writeClaudeSignIn(folder, token = "e2e-token") {
  mkdirSync(folder, { recursive: true });
  writeFileSync(join(folder, ".credentials.json"), JSON.stringify({ claudeAiOauth: { accessToken: token, expiresAt: Date.now() + 3_600_000 } }));
}
