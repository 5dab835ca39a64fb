// Views whose code loads on first use: a small loader around a module's
// component that loads it once, shares the result with every user, retries
// after a failure, and can be asked to load ahead of time.

import { Component, createElement, useEffect, useReducer, useState, type ComponentType, type ErrorInfo, type ReactNode } from "react";

export type LazyViewComponent<P> = ComponentType<P> & {
  /** Starts the load (or returns the running one). */
  preload(): Promise<ComponentType<P>>;
  /** Whether the component has loaded. */
  loaded(): boolean;
};

export interface LazyViewOptions {
  /**
   * true (the default): placeholder mode, the view draws nothing until its
   * code has loaded and suspends nothing around it; false: suspending mode,
   * the view suspends to the nearest Suspense boundary while loading.
   */
  suspense?: boolean;
}

interface LazyRecord<P> {
  promise: Promise<ComponentType<P>> | null;
  component: ComponentType<P> | null;
  failure: unknown;
  subscribers: Set<() => void>;
}

export function lazyView<P extends object>(loader: () => Promise<ComponentType<P>>, options: LazyViewOptions = {}): LazyViewComponent<P> {
  const record: LazyRecord<P> = { promise: null, component: null, failure: null, subscribers: new Set() };
  const tell = () => {
    for (const s of [...record.subscribers]) s();
  };
  const load = (): Promise<ComponentType<P>> => {
    if (record.component) return Promise.resolve(record.component);
    if (!record.promise) {
      record.failure = null;
      record.promise = loader().then(
        (component) => {
          record.component = component;
          tell();
          return component;
        },
        (error: unknown) => {
          // The next use starts a new load.
          record.promise = null;
          record.failure = error;
          tell();
          throw error;
        },
      );
    }
    return record.promise;
  };
  // A placeholder view keeps its own load's failure: a later mount retries.
  function PlaceholderView(props: P) {
    const [, rerender] = useReducer((n: number) => n + 1, 0);
    const [failure, setFailure] = useState<{ error: unknown } | null>(null);
    useEffect(() => {
      let mounted = true;
      record.subscribers.add(rerender);
      if (!record.component) load().catch((error: unknown) => mounted && setFailure({ error }));
      return () => {
        mounted = false;
        record.subscribers.delete(rerender);
      };
    }, []);
    if (record.component) return createElement(record.component, props);
    if (failure) throw failure.error;
    return null;
  }

  // A suspending view shows the last failure until an opener's `preload` starts the next load.
  function SuspendingView(props: P) {
    if (record.component) return createElement(record.component, props);
    if (record.failure) throw record.failure;
    throw load().catch(() => undefined);
  }

  const view = (options.suspense === false ? SuspendingView : PlaceholderView) as LazyViewComponent<P>;
  view.preload = load;
  view.loaded = () => record.component !== null;
  return view;
}

/**
 * Runs the preloads once the window is idle: two animation frames after the
 * call, then in an idle callback (at most 1 s late) or a zero-delay timer.
 * Failures are ignored. Returns the function that cancels what has not run.
 */
export function preloadWhenIdle(preloads: ReadonlyArray<() => Promise<unknown>>): () => void {
  let cancelled = false;
  let frame = 0;
  let idle: number | null = null;
  let timer: ReturnType<typeof setTimeout> | null = null;
  const run = () => {
    if (cancelled) return;
    for (const p of preloads) {
      try {
        p().catch(() => undefined);
      } catch {
        // a preload that throws at once is ignored as well
      }
    }
  };
  frame = requestAnimationFrame(() => {
    frame = requestAnimationFrame(() => {
      if (cancelled) return;
      if (typeof window.requestIdleCallback === "function") idle = window.requestIdleCallback(run, { timeout: 1000 });
      else timer = setTimeout(run, 0);
    });
  });
  return () => {
    cancelled = true;
    cancelAnimationFrame(frame);
    if (idle !== null && typeof window.cancelIdleCallback === "function") window.cancelIdleCallback(idle);
    if (timer !== null) clearTimeout(timer);
  };
}

/** Catches a view's failure (a load that failed) and draws nothing instead, until its key changes. */
export class ViewErrorBoundary extends Component<{ children: ReactNode; resetKey?: unknown }, { failed: boolean; key: unknown }> {
  state = { failed: false, key: this.props.resetKey };
  static getDerivedStateFromError() {
    return { failed: true };
  }
  static getDerivedStateFromProps(props: { resetKey?: unknown }, state: { failed: boolean; key: unknown }) {
    return props.resetKey !== state.key ? { failed: false, key: props.resetKey } : null;
  }
  componentDidCatch(error: unknown, info: ErrorInfo) {
    console.error("A view could not be shown:", error, info.componentStack);
  }
  render() {
    return this.state.failed ? null : this.props.children;
  }
}
