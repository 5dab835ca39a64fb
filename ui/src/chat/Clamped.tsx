// Text clamped to a few lines with "Show more" / "Show less" once it
// overflows; measured only while the transcript is shown.

import { useContext, useLayoutEffect, useRef, useState, type ReactNode } from "react";
import { TranscriptContext } from "./context";

const CLAMP: Record<2 | 4, string> = { 2: "line-clamp-2", 4: "line-clamp-4" };

export function Clamped({ children, lines, className = "", ...data }: { children: ReactNode; lines: 2 | 4; className?: string } & Record<`data-${string}`, string | boolean>) {
  const { visible } = useContext(TranscriptContext);
  const ref = useRef<HTMLDivElement>(null);
  const [overflows, setOverflows] = useState(false);
  const [open, setOpen] = useState(false);
  useLayoutEffect(() => {
    const el = ref.current;
    if (!el || !visible || open) return;
    setOverflows(el.scrollHeight > el.clientHeight + 1);
  });
  return (
    <>
      <div ref={ref} className={`whitespace-pre-wrap break-words ${open ? "" : CLAMP[lines]} ${className}`} {...data}>
        {children}
      </div>
      {(overflows || open) && (
        <button type="button" className="mt-0.5 text-[12px] opacity-60 hover:opacity-100" onClick={() => setOpen((o) => !o)}>
          {open ? "Show less" : "Show more"}
        </button>
      )}
    </>
  );
}
