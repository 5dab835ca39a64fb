// GitHub links in the running program through a stand-in `gh`: a pull
// request address in a sent message shows as a chip whose card reads the
// item, and the row menu's "Link GitHub issue or PR…" refuses a commit
// address and links the chat to a pull request, shown on its card.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { blankChatWorkspace, E2E_WORK, KEY, openWithWorkspace, shot, sql, waitFor } from "./webdriver.mjs";

const work = E2E_WORK;
const home = process.env.ORVEX_E2E_HOME;
const root = path.join(work, "inbox-links-e2e");
const repo = path.join(root, "widgets");
const ghBin = path.join(home, "e2e-gh-bin");
const profile = path.join(home, ".profile");
const SESSION = "s-links";
const COMPOSER = `[data-composer="${SESSION}"] [data-composer-input]`;

let session;
const page = (script, args = []) => session.execute(script, args);

const ITEM = JSON.stringify({ number: 7, title: "Add the login form", url: "https://github.com/acme/widgets/pull/7", state: "OPEN", createdAt: "2026-12-10T09:00:00Z", updatedAt: "2026-12-21T09:00:00Z", labels: [{ name: "feature", color: "0e8a16" }], assignees: [{ login: "mona" }], isDraft: false });
const DETAILS = JSON.stringify({ body: "Adds the **login** form to the start page.", author: { login: "mona" }, baseRefName: "main", headRefName: "login-form", reviewDecision: "" });

const GH = `#!/bin/sh
case "$*" in
  "auth status"*) exit 0 ;;
  "repo view"*) echo '{"nameWithOwner":"acme/widgets","parent":null}' ;;
  "pr view"*body*) echo '${DETAILS}' ;;
  "pr view"*) echo '${ITEM}' ;;
  *) echo "gh: unexpected $*" >&2; exit 1 ;;
esac
`;

before(async () => {
  fs.rmSync(root, { recursive: true, force: true });
  fs.mkdirSync(repo, { recursive: true });
  execFileSync("git", ["-C", repo, "init", "-q"]);
  fs.mkdirSync(ghBin, { recursive: true });
  fs.writeFileSync(path.join(ghBin, "gh"), GH, { mode: 0o755 });
  fs.writeFileSync(profile, `[ -d "$HOME/e2e-gh-bin" ] && PATH="$HOME/e2e-gh-bin:$PATH"\n`);
  session = await openWithWorkspace(blankChatWorkspace(SESSION, repo, { model: "", title: "Login work" }), [`!!window.__orvexWorkspace && !!document.querySelector('${COMPOSER}') && !document.getElementById('boot-splash')`, "the workspace"], { scriptMs: 60000, forgetInFlight: true });
});

after(async () => {
  if (session) await session.close();
  fs.rmSync(profile, { force: true });
  fs.rmSync(ghBin, { recursive: true, force: true });
});

test("a pull request address in a message is a chip whose card reads the item", async () => {
  await session.click(COMPOSER);
  await session.typeKeys("Please look at https://github.com/acme/widgets/pull/7 first\uE007");
  await waitFor(() => page(`return !!document.querySelector('[data-github-chip="acme/widgets#7"]')`), { what: "the message's chip", timeoutMs: 30000 });
  assert.equal(await page(`return document.querySelector('[data-github-chip="acme/widgets#7"]').textContent.trim()`), "⇄ PR #7");
  await page(`document.querySelector('[data-github-chip="acme/widgets#7"]').focus()`);
  await waitFor(() => page(`return (document.querySelector('.gh-chip-card')?.textContent ?? '').includes('Add the login form')`), { what: "the chip's card", timeoutMs: 30000 });
  const card = await page(`return document.querySelector('.gh-chip-card').textContent`);
  assert.match(card, /Adds the login form to the start page\./);
  assert.match(card, /main ← login-form/);
  assert.match(card, /Open/);
  await shot("inbox-chip-card", 300);
});

test("the row menu links the chat to a pull request after refusing a commit address", async () => {
  await page(`document.querySelector('[data-github-chip]')?.blur()`);
  const openMenu = `const row = document.querySelector('[data-session-card="${SESSION}"]'); const r = row.getBoundingClientRect(); row.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: r.left + 8, clientY: r.top + 8 }))`;
  await waitFor(() => page(`return !!document.querySelector('[data-session-card="${SESSION}"]')`), { what: "the chat's row" });
  await page(openMenu);
  await waitFor(() => page(`return [...document.querySelectorAll('[role=menuitem]')].some((m) => m.textContent.includes('Link GitHub issue or PR…'))`), { what: "the menu entry" });
  await page(`[...document.querySelectorAll('[role=menuitem]')].find((m) => m.textContent.includes('Link GitHub issue or PR…')).click()`);
  await waitFor(() => page(`return !!document.querySelector('input[aria-label="Issue or pull request URL"]')`), { what: "the link dialog" });
  const field = 'input[aria-label="Issue or pull request URL"]';
  const enter = (text) => page(`const input = document.querySelector('${field}'); const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set; set.call(input, arguments[0]); input.dispatchEvent(new Event('input', { bubbles: true }));`, [text]);
  await enter("https://github.com/acme/widgets/commit/0123abc");
  await page(`document.querySelector('${field}').form.requestSubmit()`);
  await waitFor(() => page(`return document.querySelector('[data-link-work-item] [role=alert]')?.textContent === 'Enter a valid GitHub issue or pull request URL.'`), { what: "the refusal" });
  await shot("inbox-link-dialog", 200);
  await enter("https://github.com/acme/widgets/pull/7");
  await page(`[...document.querySelectorAll('[data-link-work-item] button')].find((b) => b.textContent === 'Link').click()`);
  await waitFor(() => page(`return !document.querySelector('[data-link-work-item]')`), { what: "the dialog closing" }).catch(async (e) => {
    // What the dialog shows when it stays open: its field and any refusal.
    const left = await page(`const d = document.querySelector('[data-link-work-item]'); return d ? JSON.stringify({ field: d.querySelector('input')?.value, alert: d.querySelector('[role=alert]')?.textContent ?? null }) : 'gone'`);
    throw new Error(`${e.message} (the dialog: ${left})`);
  });
  await waitFor(() => page(`return (document.querySelector('[data-session-card="${SESSION}"]')?.textContent ?? '').includes('#7')`), { what: "the link on the session card", timeoutMs: 15000 });
  await shot("inbox-linked-card", 200);
  // A linked chat's row menu edits the link instead.
  await page(openMenu);
  await waitFor(() => page(`return [...document.querySelectorAll('[role=menuitem]')].some((m) => m.textContent.includes('Edit GitHub issue or PR link…'))`), { what: "the edit entry" });
  assert.equal(await page(`return [...document.querySelectorAll('[role=menuitem]')].some((m) => m.textContent.includes('Link GitHub issue or PR…'))`), false);
  await session.typeKeys(KEY.escape);
});
