// A web link that shows its page's preview card while pointed at or
// focused: opens 350 ms after the pointer enters, closes 120 ms after it
// leaves the link and the card.

import { useEffect, useId, useRef, useState, type ComponentProps } from "react";
import { Popover } from "../../lib/popover";
import { cardPreview, hostOf } from "./linkPreview";
import { LoadingBars, SiteLine, usePreviewState } from "./LinkCard";

export const OPEN_DELAY_MS = 350;
export const CLOSE_DELAY_MS = 120;

export function LinkHoverPreview({ href, children, onClick, ...rest }: ComponentProps<"a"> & { href: string }) {
  const anchor = useRef<HTMLAnchorElement>(null);
  const [open, setOpen] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout>>(undefined);
  const id = useId();
  useEffect(() => () => clearTimeout(timer.current), []);
  const state = usePreviewState(open ? () => cardPreview(href, 480) : null, href);
  const close = () => {
    clearTimeout(timer.current);
    setOpen(false);
  };
  const enter = (e: React.PointerEvent) => {
    clearTimeout(timer.current);
    if (e.pointerType === "touch" || open) return;
    timer.current = setTimeout(() => setOpen(true), OPEN_DELAY_MS);
  };
  const leave = () => {
    clearTimeout(timer.current);
    timer.current = setTimeout(() => setOpen(false), CLOSE_DELAY_MS);
  };
  const preview = state.state === "ready" ? state.preview : undefined;
  return (
    <>
      <a
        ref={anchor}
        href={href}
        {...rest}
        aria-describedby={open ? id : undefined}
        onPointerEnter={enter}
        onPointerLeave={leave}
        onFocus={() => setOpen(true)}
        onBlur={close}
        onClick={(e) => {
          close();
          onClick?.(e);
        }}
      >
        {children}
      </a>
      {open && (
        <Popover anchor={anchor} side="top" align="start" gap={6} width={320} onDismiss={close}>
          <div
            id={id}
            role="tooltip"
            aria-label={`Preview of ${href}`}
            className="overflow-hidden text-[12px]"
            data-link-preview={href}
            onPointerEnter={() => clearTimeout(timer.current)}
            onPointerLeave={leave}
          >
            {preview?.image && <img src={preview.image} alt="" className="aspect-[1.91/1] max-h-[168px] w-full object-cover" />}
            <div className="flex flex-col gap-1 px-3 py-2">
              <SiteLine preview={preview} href={href} withHost={false} />
              {state.state === "loading" ? (
                <LoadingBars />
              ) : (
                <>
                  <div className="line-clamp-2 font-medium">{preview?.title?.trim() || hostOf(href)}</div>
                  {preview?.description?.trim() && <div className="line-clamp-2 opacity-70">{preview.description.trim()}</div>}
                  {state.state === "unavailable" && <div className="opacity-60">No preview available</div>}
                </>
              )}
            </div>
          </div>
        </Popover>
      )}
    </>
  );
}
