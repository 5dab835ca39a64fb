// The usage store in the real program: the Claude meter of the core asked
// through the store against a loopback HTTPS usage endpoint (its origin and
// certificate authority set in usage-endpoints.json), and the Codex reading
// taken from the real `codex app-server` of an account that is not signed in.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { existsSync, readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { openProgram, waitFor } from "./webdriver.mjs";
import { PROGRAM_DATA as data, startUsageServer, writeClaudeSignIn } from "./usage_server.mjs";

const prefix = process.env.ORVEX_AGENT_CLI_PREFIX;
const hasCodex = prefix && existsSync(join(prefix, "node_modules", ".bin", "codex"));

let session;
let server;
let seen;
let answer = { status: 200, body: JSON.stringify({ five_hour: { utilization: 85, resets_at: "2099-01-01T00:00:00Z" }, seven_day: { utilization: 20 } }) };

const usage = (script, args = []) => session.execute(script, args);

// Processes whose environment points CODEX_HOME at the account's folder.
function appServersOf(account) {
  const wanted = `CODEX_HOME=${join(data, "provider-accounts", "codex", account)}`;
  return readdirSync("/proc").filter((pid) => {
    if (!/^\d+$/.test(pid)) return false;
    try {
      return readFileSync(`/proc/${pid}/environ`, "utf8").split("\0").includes(wanted);
    } catch {
      return false;
    }
  });
}

before(async () => {
  server = await startUsageServer(() => answer);
  seen = server.seen;
  writeClaudeSignIn(join(data, "provider-accounts", "claude", "e2e-work"));
  session = await openProgram(["typeof window.__ORVEX__ === 'object' && typeof window.__orvexUsage === 'object'", "the usage automation"]);
});

after(async () => {
  await session?.close();
  await server?.close();
});

test("Claude readings come from the core's meter, one call for two askers, the last windows kept on a failure", async () => {
  const [forced, joined] = await usage("return window.__orvexUsage.fetchTwice('claude', 'e2e-work')");
  assert.equal(seen.length, 1);
  assert.deepEqual(seen[0], { path: "/api/oauth/usage", authorization: "Bearer e2e-token", beta: "oauth-2025-04-20" });
  assert.equal(forced.status, "ok");
  assert.deepEqual(joined, forced);
  assert.deepEqual(forced.session, { usedPercent: 85, windowMinutes: 300, resetsAt: Date.UTC(2099, 0, 1) });

  answer = { status: 500, body: "{}" };
  const failed = await usage("return window.__orvexUsage.fetch('claude', 'e2e-work', true)");
  assert.equal(failed.status, "error");
  assert.equal(failed.error, "Claude usage request failed (500)");
  assert.deepEqual(failed.session, forced.session);

  const phone = await usage("return window.__orvexUsage.phone('accounts.usage', arguments[0], arguments[1])", [
    { provider: "devin" },
    [{ id: "default", provider: "devin" }],
  ]);
  assert.deepEqual(phone, { error: "Usage is only available for Claude Code and Codex accounts" });
});

test("the Codex reading runs the real app-server for the account and stops it", { skip: hasCodex ? false : "the real codex is not installed (scripts/install-agent-clis)" }, async () => {
  const reading = await usage("return window.__orvexUsage.fetch('codex', 'e2e-codex', true)");
  assert.equal(reading.status, "unavailable", JSON.stringify(reading));
  assert.equal(reading.error, "Codex not signed in");
  assert.ok(existsSync(join(data, "provider-accounts", "codex", "e2e-codex")));
  // No app-server of that account is left running.
  await waitFor(() => appServersOf("e2e-codex").length === 0, { what: "the probe's app-server to be gone" });
});
