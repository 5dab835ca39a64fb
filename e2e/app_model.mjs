// The loopback model and chat helpers the app-client tests share: a codex
// model that reads the app brief from its prompt and runs a script of
// `orvex app …` calls through its shell, one call per request, then answers
// with the script's final words; and the page helpers that send to a chat and
// wait for its answer.
import { KEY, waitFor } from "./webdriver.mjs";

export const textOf = (item) => (typeof item?.content === "string" ? item.content : JSON.stringify(item?.content ?? ""));
/** A JSON value as one single-quoted shell word. */
export const json = (value) => `'${JSON.stringify(value)}'`;

/**
 * The model's answer function. `scripts` maps words of the user's request to
 * the calls to run (given the app command line); `finals` to the words said
 * after the last call. `outputs` (when given) collects what each call printed,
 * in order; `notice` answers an "Orvex completion notification".
 */
export function scriptedAppModel({ scripts, finals, outputs, notice = ["Both checks", " finished."] }) {
  return function answer({ input = [] }) {
    const items = Array.isArray(input) ? input : [];
    const lastUser = items.findLastIndex((i) => i.role === "user");
    const asked = textOf(items[lastUser]);
    if (asked.includes("Orvex completion notification: ")) return { deltas: notice };
    const name = Object.keys(scripts).find((k) => asked.includes(k));
    if (!name) return { deltas: ["Hello", " from", " the fake Codex model."] };
    const cmd = /Run `([^`]+?) --help`/.exec(JSON.stringify(items).replaceAll('\\"', '"'))?.[1];
    // A request without the brief (the chat's title) gets the request's own words.
    if (!cmd) return { deltas: [name] };
    const results = items.slice(lastUser).filter((i) => i.type === "function_call_output");
    const done = results.length;
    if (outputs && done > 0 && outputs.length < done) outputs.push(textOf({ content: results[done - 1].output }));
    const plan = scripts[name](cmd);
    return done < plan.length ? { call: { name: "exec_command", arguments: { cmd: plan[done] } } } : { deltas: [finals[name]] };
  };
}

/** Page helpers over a WebDriver session; `field(id)` selects a chat's composer input. */
export function chatHelpers(getSession, field) {
  const page = (script, args = []) => getSession().execute(script, args);
  const state = (id) => page(`return window.__orvexWorkspace.state().sessions.find((s) => s.id === arguments[0]) ?? null`, [id]);
  const blocks = (id) => page(`return window.__orvexWorkspace.blocks(arguments[0])`, [id]);
  async function send(id, text) {
    await getSession().click(field(id));
    await getSession().typeKeys(text);
    await getSession().typeKeys(KEY.enter);
  }
  const answered = (id, text, timeoutMs = 90000) =>
    waitFor(
      async () => {
        const s = await state(id);
        return s && !s.busy && s.lastText === text ? s : undefined;
      },
      { timeoutMs, what: `${id}'s answer "${text}"` },
    );
  return { page, state, blocks, send, answered };
}
