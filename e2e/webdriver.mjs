// A small WebDriver client over plain fetch, enough for the end-to-end tests.

export class WebDriverError extends Error {
  constructor(method, path, status, value) {
    super(`${method} ${path}: ${status} ${value?.error ?? ""} ${value?.message ?? JSON.stringify(value)}`);
    this.value = value;
  }
}

export class Session {
  constructor(base, id) {
    this.base = base;
    this.id = id;
  }

  static async create(base, capabilities, { timeoutMs = 60000 } = {}) {
    const value = await request(base, "POST", "/session", { capabilities: { alwaysMatch: capabilities } }, timeoutMs);
    return new Session(base, value.sessionId);
  }

  cmd(method, path, body, timeoutMs = 30000) {
    return request(this.base, method, `/session/${this.id}${path}`, body, timeoutMs);
  }

  setTimeouts(t) {
    return this.cmd("POST", "/timeouts", t);
  }
  url() {
    return this.cmd("GET", "/url");
  }
  title() {
    return this.cmd("GET", "/title");
  }
  navigate(url) {
    return this.cmd("POST", "/url", { url });
  }
  // Runs a function body in the page; `arguments` holds args.
  execute(script, args = []) {
    return this.cmd("POST", "/execute/sync", { script, args });
  }
  // The body calls arguments[arguments.length - 1](result) when done.
  executeAsync(script, args = []) {
    return this.cmd("POST", "/execute/async", { script, args });
  }
  async close() {
    try {
      await this.cmd("DELETE", "", undefined, 15000);
    } catch {
      // The program may already be gone.
    }
  }
}

async function request(base, method, path, body, timeoutMs) {
  const res = await fetch(base + path, {
    method,
    headers: body === undefined ? {} : { "content-type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
    signal: AbortSignal.timeout(timeoutMs),
  });
  const text = await res.text();
  let json;
  try {
    json = JSON.parse(text);
  } catch {
    throw new WebDriverError(method, path, res.status, { message: text });
  }
  if (!res.ok) throw new WebDriverError(method, path, res.status, json.value);
  return json.value;
}

// Waits until fn() is truthy, polling every `everyMs`.
export async function waitFor(fn, { timeoutMs = 15000, everyMs = 100, what = "condition" } = {}) {
  const end = Date.now() + timeoutMs;
  let last;
  while (Date.now() < end) {
    try {
      const v = await fn();
      if (v) return v;
    } catch (e) {
      last = e;
    }
    await new Promise((r) => setTimeout(r, everyMs));
  }
  throw new Error(`timed out waiting for ${what}${last ? `: ${last.message}` : ""}`);
}

// Calls a command through the page's bridge: {ok, value} or {ok: false, error}.
export function invokeIn(session, name, args = {}) {
  return session.executeAsync(
    `const [name, args, done] = arguments;
     window.__ORVEX__.invoke(name, args).then(
       (value) => done({ ok: true, value }),
       (error) => done({ ok: false, error }));`,
    [name, args],
  );
}
