// A workspace window prepares the quick composer's windows once, while it is
// shown and focused and the page is idle, so that the first shortcut press
// only has to place and show a window that exists already.

export function startPrepareLoop(prepare: () => Promise<boolean>, doc: Document = document, win: Window = window): () => void {
  let disposed = false;
  let prepared = false;
  let inFlight = false;
  let cancel: (() => void) | null = null;
  const ready = () => !disposed && !prepared && !inFlight && !doc.hidden && doc.hasFocus();
  const stop = () => {
    cancel?.();
    cancel = null;
  };
  const idle = (fn: () => void) => {
    const w = win as Window & { requestIdleCallback?: (cb: () => void) => number; cancelIdleCallback?: (h: number) => void };
    if (w.requestIdleCallback) {
      const h = w.requestIdleCallback(fn);
      return () => w.cancelIdleCallback?.(h);
    }
    const t = win.setTimeout(fn, 0);
    return () => win.clearTimeout(t);
  };
  const schedule = () => {
    stop();
    if (!ready()) return;
    let undo = () => {};
    const first = win.requestAnimationFrame(() => {
      const second = win.requestAnimationFrame(() => {
        undo = idle(() => {
          cancel = null;
          if (!ready()) return;
          inFlight = true;
          prepare().then(
            (done) => {
              inFlight = false;
              if (done === true) prepared = true;
            },
            () => {
              inFlight = false;
            },
          );
        });
      });
      undo = () => win.cancelAnimationFrame(second);
    });
    undo = () => win.cancelAnimationFrame(first);
    cancel = () => undo();
  };
  const onVisibility = () => schedule();
  win.addEventListener("focus", schedule);
  win.addEventListener("blur", stop);
  doc.addEventListener("visibilitychange", onVisibility);
  schedule();
  return () => {
    disposed = true;
    stop();
    win.removeEventListener("focus", schedule);
    win.removeEventListener("blur", stop);
    doc.removeEventListener("visibilitychange", onVisibility);
  };
}
