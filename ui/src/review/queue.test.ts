import { hasPendingReviewWork, notifyReviewChanged, onReviewChanged, pendingReviewWork, runReviewTask } from "./index";

// A task that records its start and end and settles when the test says so.
function gate(log: string[], name: string) {
  let finish!: (ok: boolean) => void;
  const task = () => {
    log.push(`start ${name}`);
    return new Promise<string>((resolve, reject) => {
      finish = (ok) => {
        log.push(`end ${name}`);
        if (ok) resolve(name);
        else reject(new Error(name));
      };
    });
  };
  return { task, finish: (ok = true) => finish(ok) };
}

const tick = () => new Promise((r) => setTimeout(r, 0));

describe("review queue", () => {
  it("runs one session's tasks in call order, past a rejection, while another session runs beside them", async () => {
    const log: string[] = [];
    const [a, b, c, other] = ["a", "b", "c", "other"].map((n) => gate(log, n));
    const pa = runReviewTask("s1", a.task);
    const pb = runReviewTask("s1", b.task);
    const pc = runReviewTask("s1", c.task);
    const po = runReviewTask("s2", other.task);
    await tick();
    expect(log).toEqual(["start a", "start other"]);
    a.finish(false);
    await expect(pa).rejects.toThrow("a");
    await tick();
    expect(log).toEqual(["start a", "start other", "end a", "start b"]);
    b.finish();
    await expect(pb).resolves.toBe("b");
    await tick();
    expect(log.at(-1)).toBe("start c");
    other.finish();
    c.finish();
    await expect(Promise.all([pc, po])).resolves.toEqual(["c", "other"]);
  });

  it("waits for the work queued before the call; nothing queued resolves at once and a later task starts at once", async () => {
    let settled = false;
    await pendingReviewWork("idle").then(() => (settled = true));
    expect(settled).toBe(true);

    const log: string[] = [];
    const first = gate(log, "first");
    void runReviewTask("s3", first.task);
    const waited = pendingReviewWork("s3").then(() => log.push("waited"));
    const second = gate(log, "second");
    const late = runReviewTask("s3", second.task);
    await tick();
    first.finish();
    await waited;
    expect(log.slice(0, 3)).toEqual(["start first", "end first", "waited"]);
    await tick();
    second.finish();
    await late;
    await tick();
    expect(hasPendingReviewWork("s3")).toBe(false);
    const next = gate(log, "next");
    void runReviewTask("s3", next.task);
    expect(log.at(-1)).toBe("start next");
    next.finish();
  });

  it("announces changes with the session id or an empty text until the listener is removed", () => {
    const heard: string[] = [];
    const stop = onReviewChanged((id) => heard.push(id));
    notifyReviewChanged("s1");
    notifyReviewChanged();
    window.dispatchEvent(new CustomEvent("orvex-review-changed"));
    stop();
    notifyReviewChanged("s2");
    expect(heard).toEqual(["s1", "", ""]);
  });
});
