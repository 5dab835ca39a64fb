// The Checks tab's loader: one load at a time per pull request, later
// requests queued (a manual one over an automatic one), a refresh every 30
// seconds while shown and whenever the page comes back into view, and a
// failed load keeping the checks it had as stale.

import { useCallback, useEffect, useRef, useState } from "react";
import { loadPrChecks, type GithubCheck } from "../github";

export const CHECKS_POLL_MS = 30_000;

export interface ChecksLoaderProps {
  cwd: string;
  repo: string;
  number: number;
  /** A GitHub pull request: otherwise nothing loads. */
  enabled: boolean;
  /** The pull request is open: only then automatic refreshes run. */
  open: boolean;
  /** The detail is shown and the Checks tab selected. */
  poll: boolean;
  revision: number;
}

export interface ChecksView {
  headOid: string | null;
  checks: GithubCheck[] | null;
  loading: boolean;
  refreshing: boolean;
  error: string | null;
  stale: boolean;
  refresh(): void;
}

const hidden = () => typeof document !== "undefined" && document.visibilityState === "hidden";
const messageOf = (e: unknown) => (e instanceof Error ? e.message : String(e));

interface Loaded {
  key: string;
  headOid: string | null;
  checks: GithubCheck[] | null;
  loading: boolean;
  refreshing: boolean;
  error: string | null;
  stale: boolean;
}

const blank = (key: string): Loaded => ({ key, headOid: null, checks: null, loading: false, refreshing: false, error: null, stale: false });

export function useChecksLoader({ cwd, repo, number, enabled, open, poll, revision }: ChecksLoaderProps): ChecksView {
  const key = [cwd, repo, String(number)].join("\u0000");
  const [state, setState] = useState<Loaded>(() => blank(key));
  const run = useRef({ key, epoch: 0, running: false, queued: null as null | "auto" | "manual", loadedOnce: false });
  const live = useRef({ open, poll, enabled });
  live.current = { open, poll, enabled };

  const load = useCallback(
    (why: "auto" | "manual") => {
      const r = run.current;
      if (!live.current.enabled) return;
      if (r.running) {
        if (r.queued !== "manual") r.queued = why;
        return;
      }
      r.running = true;
      const epoch = r.epoch;
      const forKey = r.key;
      const first = !r.loadedOnce;
      setState((s) => ({ ...s, loading: first, refreshing: !first }));
      const [folder, name, n] = forKey.split("\u0000");
      loadPrChecks(folder, name, Number(n)).then(
        (answer) => {
          if (run.current.epoch !== epoch || run.current.key !== forKey) return;
          run.current.loadedOnce = true;
          setState({ key: forKey, headOid: answer?.headOid || null, checks: Array.isArray(answer?.checks) ? answer.checks : [], loading: false, refreshing: false, error: null, stale: false });
        },
        (e) => {
          if (run.current.epoch !== epoch || run.current.key !== forKey) return;
          setState((s) => ({ ...s, loading: false, refreshing: false, error: messageOf(e), stale: s.checks !== null }));
        },
      ).finally(() => {
        if (run.current.epoch !== epoch) return;
        run.current.running = false;
        const next = run.current.queued;
        run.current.queued = null;
        if (!next) return;
        if (next === "auto" && (hidden() || !live.current.open || !live.current.poll)) return;
        load(next);
      });
    },
    [],
  );

  // A new pull request (or disabling) drops what was loaded; then, and on every revision, a load runs.
  useEffect(() => {
    const r = run.current;
    r.epoch++;
    r.key = key;
    r.running = false;
    r.queued = null;
    r.loadedOnce = false;
    setState(blank(key));
  }, [key, enabled]);
  useEffect(() => {
    if (enabled) load("manual");
  }, [key, enabled, revision, load]);

  // While shown and open: every 30 seconds and on coming back into view.
  useEffect(() => {
    if (!enabled || !open || !poll) return;
    const tick = () => {
      if (!hidden()) load("auto");
    };
    const timer = setInterval(tick, CHECKS_POLL_MS);
    const onVisible = () => {
      if (!hidden()) load("auto");
    };
    document.addEventListener("visibilitychange", onVisible);
    return () => {
      clearInterval(timer);
      document.removeEventListener("visibilitychange", onVisible);
    };
  }, [enabled, open, poll, load]);
  const wasPolling = useRef(poll);
  useEffect(() => {
    if (poll && !wasPolling.current && enabled && !hidden()) load("auto");
    wasPolling.current = poll;
  }, [poll, enabled, load]);

  const refresh = useCallback(() => load("manual"), [load]);
  const shown = state.key === key ? state : blank(key);
  return { ...shown, refresh };
}
