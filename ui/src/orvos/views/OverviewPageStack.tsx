// The overview's pages (a session, a habit, a document) sliding over its main
// content: a page enters from the right, covers what lies under it, and on
// leaving slides back out before it is dropped.

import { useEffect, useLayoutEffect, useRef, useState, type ReactNode } from "react";

export const PAGE_SLIDE_MS = 280;

export interface OverviewPage {
  key: string;
  node: ReactNode;
}

interface Displayed {
  key: string;
  leaving: boolean;
}

const layerStyle = (transform: string, opacity: number) => ({ transform, opacity });

export function OverviewBaseLayer({ covered, children }: { covered: boolean; children: ReactNode }) {
  return (
    <div className="overview-layer overview-base-layer" data-overview-base inert={covered || undefined} aria-hidden={covered || undefined} style={layerStyle(covered ? "translateX(-18%)" : "none", covered ? 0 : 1)}>
      {children}
    </div>
  );
}

export function OverviewPageLayer({ covered, leaving, pageKey, children }: { covered: boolean; leaving: boolean; pageKey: string; children: ReactNode }) {
  const [entered, setEntered] = useState(false);
  useEffect(() => {
    const frame = requestAnimationFrame(() => setEntered(true));
    return () => cancelAnimationFrame(frame);
  }, []);
  const transform = !entered || leaving ? "translateX(100%)" : covered ? "translateX(-18%)" : "none";
  return (
    <div
      className="overview-layer overview-page-layer"
      data-overview-page={pageKey}
      data-leaving={leaving || undefined}
      inert={covered || leaving || undefined}
      aria-hidden={covered || undefined}
      style={layerStyle(transform, covered ? 0 : 1)}
    >
      {children}
    </div>
  );
}

export function OverviewPageStack({ pages, children }: { pages: readonly OverviewPage[]; children: ReactNode }) {
  const [shown, setShown] = useState<Displayed[]>(() => pages.map((p) => ({ key: p.key, leaving: false })));
  const timers = useRef(new Map<string, ReturnType<typeof setTimeout>>());
  const nodes = useRef(new Map<string, ReactNode>());
  for (const p of pages) nodes.current.set(p.key, p.node);
  const given = new Map(pages.map((p) => [p.key, p.node]));
  const signature = pages.map((p) => p.key).join("\u0000");

  useLayoutEffect(() => {
    const keys = new Set(signature ? signature.split("\u0000") : []);
    for (const key of keys) {
      const timer = timers.current.get(key);
      if (timer !== undefined) clearTimeout(timer);
      timers.current.delete(key);
    }
    setShown((prev) => [...[...keys].map((key) => ({ key, leaving: false })), ...prev.filter((d) => !keys.has(d.key)).map((d) => ({ key: d.key, leaving: true }))]);
  }, [signature]);

  useEffect(() => {
    for (const d of shown) {
      if (!d.leaving || timers.current.has(d.key)) continue;
      timers.current.set(
        d.key,
        setTimeout(() => {
          timers.current.delete(d.key);
          setShown((list) => list.filter((x) => !(x.key === d.key && x.leaving)));
        }, PAGE_SLIDE_MS),
      );
    }
  }, [shown]);

  useEffect(() => {
    const pending = timers.current;
    return () => {
      for (const t of pending.values()) clearTimeout(t);
      pending.clear();
    };
  }, []);

  return (
    <div
      className="overview-page-stack"
      data-overview-stack
      onScroll={(e) => {
        e.currentTarget.scrollLeft = 0;
        e.currentTarget.scrollTop = 0;
      }}
    >
      <OverviewBaseLayer covered={shown.some((d) => !d.leaving)}>{children}</OverviewBaseLayer>
      {shown.map((d, i) => (
        <OverviewPageLayer key={d.key} pageKey={d.key} leaving={d.leaving} covered={!d.leaving && shown.slice(i + 1).some((x) => !x.leaving)}>
          {d.leaving ? nodes.current.get(d.key) : (given.get(d.key) ?? nodes.current.get(d.key))}
        </OverviewPageLayer>
      ))}
    </div>
  );
}
