// Keeps the core's tab webview over the view's page area: placed and shown
// while nothing of the front end covers the area, frozen as a still snapshot
// while something does (a menu, a dialog, the side panel moving), hidden when
// the window is. Overlapping snapshots are told apart by a capture counter.

import { useCallback, useEffect, useMemo, useRef, useState, type RefObject } from "react";
import { call } from "../coreTabs";
import { pageCovered, pageShown, physicalBounds, placePage, setPageVisible } from "../pageControl";

export const SYNC_MS = 120;
const SNAPSHOT_WAIT_MS = 300;
const DROP_SNAPSHOT_MS = 80;
const STILL_REPORT_MS = 150;

let pausedViews = 0;
function markPaused(on: boolean): void {
  pausedViews = Math.max(0, pausedViews + (on ? 1 : -1));
  document.documentElement.classList.toggle("browser-page-paused", pausedViews > 0);
}

const sleep = (ms: number) => new Promise<null>((resolve) => setTimeout(() => resolve(null), ms));
const nextFrame = () => new Promise<void>((resolve) => requestAnimationFrame(() => resolve()));

export interface LivePage {
  snapshot: string | null;
  /** Freezes the page now; resolves when the still is up or the page is hidden. */
  freeze: () => Promise<void>;
  /** The user asked for the live page despite a cover. */
  bringBack: () => void;
  /** While set (a right-click menu is open) the page stays frozen. */
  setHold: (on: boolean) => void;
}

export function useLivePage(opts: {
  active: boolean;
  tab: number;
  opened: boolean;
  pageRef: RefObject<HTMLElement | null>;
  still: boolean;
  onFrozen?: () => void;
}): LivePage {
  const { active, tab, opened, pageRef, still, onFrozen } = opts;
  const [snapshot, setSnapshot] = useState<string | null>(null);
  const rec = useRef({ capture: 0, pending: false, liveAnyway: false, hold: false, still: false, snapshot: false, running: false });
  const syncRef = useRef<() => void>(() => undefined);
  const freezeRef = useRef<() => Promise<void>>(async () => undefined);

  const showSnapshot = useCallback((url: string | null) => {
    const r = rec.current;
    if (!!url !== r.snapshot) markPaused(!!url);
    r.snapshot = !!url;
    setSnapshot(url);
  }, []);

  useEffect(() => {
    if (!active || !opened) return;
    const r = rec.current;
    r.running = true;
    const area = () => {
      const rect = pageRef.current?.getBoundingClientRect();
      return rect && rect.width > 0 && rect.height > 0 ? rect : null;
    };
    const freeze = async () => {
      if (pageShown() !== true) {
        setPageVisible(false);
        return;
      }
      const capture = ++r.capture;
      r.pending = true;
      const taking = call<string>("browser_screenshot", { tab, clip: null, quick: true }).catch(() => null);
      const shot = await Promise.race([taking, sleep(SNAPSHOT_WAIT_MS)]);
      if (capture !== r.capture || !r.running) return;
      r.pending = false;
      if (typeof shot === "string" && shot) {
        showSnapshot(`data:image/jpeg;base64,${shot}`);
        await nextFrame();
        if (capture !== r.capture || !r.running) return;
      } else {
        // A slow capture (a busy machine) must not keep the page over the cover: it is hidden
        // now, and the still fills the area when it comes if the page is still covered.
        void taking.then((late) => {
          if (typeof late === "string" && late && capture === r.capture && r.running && pageShown() !== true && !r.snapshot)
            showSnapshot(`data:image/jpeg;base64,${late}`);
        });
      }
      setPageVisible(false);
    };
    const sync = () => {
      const rect = area();
      const visible = document.visibilityState === "visible";
      const covered = rect ? pageCovered(rect) : false;
      if (!covered) r.liveAnyway = false;
      if (rect && visible && !r.hold && !r.still && (!covered || r.liveAnyway)) {
        placePage(physicalBounds(rect, window.devicePixelRatio || 1));
        if (r.pending) {
          r.capture++;
          r.pending = false;
        }
        setPageVisible(true);
        if (r.snapshot) {
          const capture = r.capture;
          setTimeout(() => {
            if (capture === r.capture && r.running && pageShown() === true) showSnapshot(null);
          }, DROP_SNAPSHOT_MS);
        }
      } else if (rect && visible && pageShown() === true) {
        if (!r.pending) void freeze();
      } else if (!r.pending) {
        setPageVisible(false);
      }
    };
    syncRef.current = sync;
    freezeRef.current = freeze;
    sync();
    const timer = setInterval(sync, SYNC_MS);
    const observer = typeof ResizeObserver !== "undefined" ? new ResizeObserver(sync) : null;
    if (pageRef.current) observer?.observe(pageRef.current);
    window.addEventListener("resize", sync);
    document.addEventListener("visibilitychange", sync);
    window.addEventListener("orvex:uiscalechange", sync);
    return () => {
      r.running = false;
      r.capture++;
      r.pending = false;
      clearInterval(timer);
      observer?.disconnect();
      window.removeEventListener("resize", sync);
      document.removeEventListener("visibilitychange", sync);
      window.removeEventListener("orvex:uiscalechange", sync);
      syncRef.current = () => undefined;
      freezeRef.current = async () => undefined;
      showSnapshot(null);
      setPageVisible(false);
    };
  }, [active, opened, tab, pageRef, showSnapshot]);

  // The side panel moving: freeze, and report it done, or after 150 ms with the page hidden.
  useEffect(() => {
    const r = rec.current;
    r.still = still;
    if (!still) {
      syncRef.current();
      return;
    }
    let reported = false;
    const report = () => {
      if (reported) return;
      reported = true;
      onFrozen?.();
    };
    const timer = setTimeout(() => {
      setPageVisible(false);
      report();
    }, STILL_REPORT_MS);
    void freezeRef.current().then(() => {
      clearTimeout(timer);
      report();
    });
    return () => clearTimeout(timer);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [still]);

  const freeze = useCallback(() => freezeRef.current(), []);
  const bringBack = useCallback(() => {
    rec.current.liveAnyway = true;
    syncRef.current();
  }, []);
  const setHold = useCallback((on: boolean) => {
    rec.current.hold = on;
    if (!on) syncRef.current();
  }, []);
  return useMemo(() => ({ snapshot, freeze, bringBack, setHold }), [snapshot, freeze, bringBack, setHold]);
}
