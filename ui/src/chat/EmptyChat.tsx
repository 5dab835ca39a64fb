// The screen of a chat without messages: a greeting (or the owner's notice)
// over the composer, which sits in the middle of the pane until the first
// message is sent and then glides down to its usual place.

import { useLayoutEffect, useRef, type RefObject } from "react";
import { projectLabel } from "../projects";
import { projectName } from "../lib/paths";
import { prefersReducedMotion } from "../lib/appearance";
import { prefs } from "../lib/preferences";
import { usePreferenceValue } from "../lib/preferences/usePreferenceValue";
import { IdleArcade } from "./arcade/IdleArcade";

/** What an owner of the pane (an orvo's chat ...) shows instead of the greeting. */
export interface EmptyChatNotice {
  title: string;
  body: string;
}

/** The greeting of an empty chat in `cwd`: named after the project, plain without one. */
export function emptyChatHeading(cwd: string | undefined): string {
  const folder = (cwd ?? "").trim();
  if (!folder || projectName(folder) === "~") return "What should we work on?";
  return `What should we work on in ${projectLabel(folder)}?`;
}

/**
 * `picture`: the pane shows a background picture, which the arcade would
 * cover, so it stays away (as it does when its preference is off).
 */
export function EmptyChat({ cwd, notice, picture = false }: { cwd: string | undefined; notice?: EmptyChatNotice; picture?: boolean }) {
  const arcade = usePreferenceValue(prefs.gridArcadeEnabled) && !picture;
  return (
    <div className="empty-chat" data-empty-chat>
      <div className="empty-chat-arcade" data-idle-arcade-slot>
        {arcade && <IdleArcade cwd={cwd} />}
      </div>
      {notice ? (
        <div className="empty-chat-notice" data-empty-chat-notice>
          <h2 className="empty-chat-heading">{notice.title}</h2>
          <p className="empty-chat-body">{notice.body}</p>
        </div>
      ) : (
        <h2 className="empty-chat-heading">{emptyChatHeading(cwd)}</h2>
      )}
    </div>
  );
}

const LAUNCH_MS = 480;
const LAUNCH_WINDOW_MS = 1500;

/** The composer under the chat in the pane's slot: the slot's last child. */
function paneComposer(root: HTMLElement | null): HTMLElement | null {
  const last = root?.closest("[data-chat-slot]")?.lastElementChild;
  return last instanceof HTMLElement && !last.classList.contains("session-pane-chat") ? last : null;
}

/**
 * Glides the pane's composer from the middle to its docked place when the chat
 * stops being empty through a send made a moment ago (`sentAt`, ms).
 */
export function useComposerLaunch(root: RefObject<HTMLElement | null>, empty: boolean, sentAt: number | undefined): void {
  const wasEmpty = useRef(empty);
  const from = useRef<number | null>(null);
  // Read while rendering: the page still shows the composer in the middle.
  if (wasEmpty.current && !empty && from.current === null) from.current = paneComposer(root.current)?.getBoundingClientRect().top ?? null;
  useLayoutEffect(() => {
    const was = wasEmpty.current;
    wasEmpty.current = empty;
    const top = from.current;
    from.current = null;
    if (!was || empty || top === null || prefersReducedMotion()) return;
    if (sentAt !== undefined && Math.abs(Date.now() - sentAt) > LAUNCH_WINDOW_MS) return;
    const composer = paneComposer(root.current);
    if (!composer || typeof composer.animate !== "function") return;
    const dy = top - composer.getBoundingClientRect().top;
    if (Math.abs(dy) < 1) return;
    composer.animate([{ transform: `translateY(${dy}px)` }, { transform: "translateY(0)" }], { duration: LAUNCH_MS, easing: "cubic-bezier(0.22, 1, 0.36, 1)" });
  }, [empty, sentAt, root]);
}
