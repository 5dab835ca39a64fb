// The session list sliding between projects (inset layout): copies of the
// old list, taken just before the new project's list is drawn, are laid over
// the sidebar and move out while the new list moves in from the other side.

import { Component, createRef, type ReactNode } from "react";
import { prefersReducedMotion } from "../../lib/appearance";

export interface ProjectSlideProps {
  project: string;
  /** +1 or -1 for a slide from `from` to `to`, 0 for none. */
  direction(from: string, to: string): number;
  /** Whether the change came from a swipe (and forgetting it): a swipe slides at once and faster. */
  takeSwipe(): boolean;
  children: ReactNode;
}

interface Snapshot {
  copies: { node: HTMLElement; scrollTop: number }[];
  direction: number;
  swipe: boolean;
}

const SWIPE = { duration: 180, easing: "cubic-bezier(0.16, 1, 0.3, 1)" };
const CHANGE = { duration: 440, easing: "cubic-bezier(0.4, 0, 0.2, 1)" };
/** A change waits this long at most for the new project's sessions. */
const LOAD_WAIT_MS = 400;

export class ProjectSlide extends Component<ProjectSlideProps> {
  private host = createRef<HTMLDivElement>();
  private overlay: HTMLElement | null = null;
  private running: Animation[] = [];
  private cancelWait: (() => void) | null = null;

  getSnapshotBeforeUpdate(prev: ProjectSlideProps): Snapshot | null {
    if (prev.project === this.props.project) return null;
    const swipe = this.props.takeSwipe();
    const host = this.host.current;
    const direction = this.props.direction(prev.project, this.props.project);
    this.finish();
    if (!host || !direction || prefersReducedMotion() || typeof host.animate !== "function") return null;
    const copies = [...host.children].map((child) => {
      const node = child.cloneNode(true) as HTMLElement;
      const scroller = child.querySelector<HTMLElement>(".session-list") ?? (child as HTMLElement);
      return { node, scrollTop: scroller.scrollTop };
    });
    return { copies, direction, swipe };
  }

  componentDidUpdate(_prev: ProjectSlideProps, _state: unknown, snapshot: Snapshot | null): void {
    const host = this.host.current;
    if (!snapshot || !host) return;
    const { swipe, direction } = snapshot;
    const overlay = document.createElement("div");
    overlay.className = "project-slide-overlay";
    overlay.inert = true;
    overlay.setAttribute("aria-hidden", "true");
    overlay.dataset.projectSlide = "";
    for (const copy of snapshot.copies) overlay.append(copy.node);
    host.append(overlay);
    snapshot.copies.forEach((copy) => {
      const scroller = copy.node.querySelector<HTMLElement>(".session-list") ?? copy.node;
      scroller.scrollTop = copy.scrollTop;
    });
    this.overlay = overlay;
    host.dataset.sliding = "waiting";
    const start = () => {
      this.cancelWait?.();
      this.cancelWait = null;
      if (this.overlay !== overlay) return;
      host.dataset.sliding = "moving";
      const width = host.offsetWidth || 240;
      const timing = { ...(swipe ? SWIPE : CHANGE), fill: "both" as const };
      const live = [...host.children].filter((c): c is HTMLElement => c !== overlay && c instanceof HTMLElement);
      this.running = [
        ...live.map((c) => c.animate([{ transform: `translateX(${width * direction}px)`, opacity: 0 }, { transform: "translateX(0)", opacity: 1 }], timing)),
        overlay.animate([{ transform: "translateX(0)", opacity: 1 }, { transform: `translateX(${-width * direction}px)`, opacity: 0 }], timing),
      ];
      const all = this.running;
      void Promise.all(all.map((a) => a.finished)).then(
        () => {
          if (this.running === all) this.finish();
        },
        () => undefined,
      );
    };
    if (swipe) return start();
    // The new list moves in once its sessions are drawn, or after a short wait.
    const observer = new MutationObserver(() => {
      if (host.querySelector(":scope > :not([data-project-slide]) [data-session-card], :scope > :not([data-project-slide]) .session-empty")) start();
    });
    observer.observe(host, { childList: true, subtree: true });
    const timer = setTimeout(start, LOAD_WAIT_MS);
    this.cancelWait = () => {
      observer.disconnect();
      clearTimeout(timer);
    };
  }

  componentWillUnmount(): void {
    this.finish();
  }

  /** Ends a slide: the copies go, the new list shows. */
  private finish(): void {
    this.cancelWait?.();
    this.cancelWait = null;
    for (const a of this.running) a.cancel();
    this.running = [];
    this.overlay?.remove();
    this.overlay = null;
    if (this.host.current) delete this.host.current.dataset.sliding;
  }

  render() {
    return (
      <div ref={this.host} className="project-slide-host">
        {this.props.children}
      </div>
    );
  }
}
