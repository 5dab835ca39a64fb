// A GitHub issue or pull request link in a chat as a chip: "PR #7" or
// "Issue #3", and a hover card with the item's state, title, excerpt,
// author, branches, labels and assignees, read once through the GitHub
// client (a cached item shows at once and reads nothing).

import {
  useEffect,
  useRef,
  useState,
  type CSSProperties,
  type ReactNode,
} from "react";
import { createPortal } from "react-dom";
import { labelColor } from "../../composer";
import {
  getGithubWorkItem,
  getGithubWorkItemDetails,
  peekGithubWorkItem,
  peekGithubWorkItemDetails,
  type GithubWorkItem,
  type TrackerDetails,
} from "../../github";
import { openWebLink } from "../../terminal";
import { parseWorkItemUrl } from "../../workItems";
import { relativeTimeText } from "../text";
import "../inbox.css";

export const CHIP_OPEN_MS = 220;
export const CHIP_CLOSE_MS = 100;

type Load = "idle" | "loading" | "ready" | "unavailable";

/** The description as one line of plain text: no images, link targets, tags or markup runs. */
export function descriptionExcerpt(body: string): string {
  return body
    .replace(/!\[[^\]]*\]\([^)]*\)/g, "")
    .replace(/\[([^\]]*)\]\([^)]*\)/g, "$1")
    .replace(/<[^>]*>/g, " ")
    .replace(/[`*_>#~|-]+/g, " ")
    .replace(/\s+/g, " ")
    .trim();
}

function Avatar({
  name,
  url,
  size,
}: {
  name: string;
  url?: string;
  size: number;
}) {
  const [failed, setFailed] = useState(false);
  if (url && !failed)
    return (
      <img
        className="gh-chip-avatar"
        src={url}
        alt=""
        width={size}
        height={size}
        referrerPolicy="no-referrer"
        onError={() => setFailed(true)}
      />
    );
  return (
    <span
      className="gh-chip-avatar gh-chip-avatar-letter"
      style={{ width: size, height: size, fontSize: Math.max(8, size * 0.45) }}
      aria-hidden="true"
    >
      {name.trim().charAt(0).toUpperCase() || "?"}
    </span>
  );
}

function statusOf(
  item: GithubWorkItem | null,
  kind: string,
): { label: string; tone: string } {
  if (!item)
    return { label: kind === "pr" ? "Pull request" : "Issue", tone: "neutral" };
  const state = String(item.state).toLowerCase();
  if (item.draft) return { label: "Draft", tone: "draft" };
  if (state === "merged") return { label: "Merged", tone: "merged" };
  if (state === "closed") return { label: "Closed", tone: "closed" };
  return { label: "Open", tone: "open" };
}

/** The card above the chip (below it near the window's top), aligned to its start, over everything (message bubbles clip their insides). */
function cardPlace(chip: HTMLElement | null): CSSProperties {
  if (!chip) return {};
  const r = chip.getBoundingClientRect();
  const left = Math.max(8, Math.min(r.left, window.innerWidth - 368));
  return r.top < 280 ? { position: "fixed", left, top: r.bottom + 6 } : { position: "fixed", left, bottom: Math.max(8, window.innerHeight - r.top + 6) };
}

export function GithubWorkItemChip({
  href,
  cwd,
  compact = false,
  fallback,
}: {
  href: string;
  cwd: string;
  compact?: boolean;
  fallback: ReactNode;
}) {
  const link = parseWorkItemUrl(href);
  const folder = cwd || ".";
  const [item, setItem] = useState<GithubWorkItem | null>(() =>
    link ? peekGithubWorkItem(link.repo, link.kind, link.number) : null,
  );
  const [details, setDetails] = useState<TrackerDetails | null>(() =>
    link ? peekGithubWorkItemDetails(link.repo, link.kind, link.number) : null,
  );
  const [load, setLoad] = useState<Load>(() =>
    item || details ? "ready" : "idle",
  );
  const [open, setOpen] = useState(false);
  const anchor = useRef<HTMLAnchorElement>(null);
  const timers = useRef<{
    open?: ReturnType<typeof setTimeout>;
    close?: ReturnType<typeof setTimeout>;
  }>({});
  const started = useRef(false);
  const alive = useRef(true);
  useEffect(
    () => () => {
      alive.current = false;
      clearTimeout(timers.current.open);
      clearTimeout(timers.current.close);
    },
    [],
  );
  if (!link) return <>{fallback}</>;
  const { repo, kind, number } = link;

  function startLoad() {
    if (started.current) return;
    started.current = true;
    if (item && details) return;
    setLoad("loading");
    const gotItem = item
      ? Promise.resolve(item)
      : getGithubWorkItem(folder, repo, kind, number);
    const gotDetails = details
      ? Promise.resolve(details)
      : getGithubWorkItemDetails(folder, repo, kind, number);
    void Promise.allSettled([gotItem, gotDetails]).then(([i, d]) => {
      if (!alive.current) return;
      if (i.status === "fulfilled") setItem(i.value);
      if (d.status === "fulfilled") setDetails(d.value);
      setLoad(
        i.status === "fulfilled" || d.status === "fulfilled"
          ? "ready"
          : "unavailable",
      );
    });
  }
  const cancelClose = () => clearTimeout(timers.current.close);
  const closeSoon = () => {
    clearTimeout(timers.current.open);
    timers.current.open = undefined;
    cancelClose();
    timers.current.close = setTimeout(() => setOpen(false), CHIP_CLOSE_MS);
  };
  const closeNow = () => {
    clearTimeout(timers.current.open);
    timers.current.open = undefined;
    cancelClose();
    setOpen(false);
  };
  const enter = () => {
    cancelClose();
    if (open || timers.current.open) return;
    timers.current.open = setTimeout(() => {
      timers.current.open = undefined;
      setOpen(true);
      startLoad();
    }, CHIP_OPEN_MS);
  };

  const kindName = kind === "pr" ? "pull request" : "issue";
  const title = item?.title?.trim();
  const status = statusOf(item, kind);
  const excerpt = descriptionExcerpt(details?.body ?? "");
  const labels = item?.labels ?? [];
  const assignees = item?.assignees ?? [];
  const author =
    details?.author?.trim() ||
    (typeof item?.author === "string" ? item.author.trim() : "");
  const updated = item?.updatedAt ? relativeTimeText(item.updatedAt) : "";
  const text = (v: unknown) => (typeof v === "string" ? v.trim() : "");
  const base = text(details?.baseRefName);
  const head = text(details?.headRefName);
  return (
    <span className={`gh-chip-anchor${compact ? " gh-chip-compact" : ""}`}>
      <a
        ref={anchor}
        href={href}
        className={`gh-chip gh-chip-${kind}`}
        data-github-chip={`${repo}#${number}`}
        aria-label={`Open ${kindName} #${number} in ${repo}${title ? `: ${title}` : ""}`}
        onPointerEnter={enter}
        onPointerLeave={closeSoon}
        onFocus={() => {
          cancelClose();
          setOpen(true);
          startLoad();
        }}
        onBlur={closeNow}
        onClick={(e) => {
          e.preventDefault();
          closeNow();
          openWebLink(href);
        }}
      >
        <span aria-hidden="true">{kind === "pr" ? "⇄" : "◎"}</span>{" "}
        {kind === "pr" ? "PR" : "Issue"} #{number}
      </a>
      {open &&
        createPortal(
          <span
            className="gh-chip-card"
            style={cardPlace(anchor.current)}
            role="dialog"
            aria-label={`${kind === "pr" ? "Pull request" : "Issue"} #${number}`}
            onPointerEnter={cancelClose}
            onPointerLeave={closeSoon}
            onKeyDown={(e) => e.key === "Escape" && (e.preventDefault(), closeNow())}
          >
            <span className="gh-chip-card-head">
              <span>{repo}</span> · <span>#{number}</span>
              <span className={`gh-chip-pill gh-chip-pill-${status.tone}`}>
                {status.label}
              </span>
            </span>
            {item && (
              <>
                <span className="gh-chip-card-title">{item.title}</span>
                {excerpt && (
                  <span className="gh-chip-card-excerpt">{excerpt}</span>
                )}
              </>
            )}
            {(load === "idle" || load === "loading") && (
              <span
                className="gh-chip-loading"
                role="status"
                aria-label="Loading GitHub details"
              >
                <span />
                <span />
                <span />
              </span>
            )}
            {load === "unavailable" && (
              <>
                <span className="gh-chip-card-title">
                  {kind === "pr" ? "Pull request" : "Issue"} #{number}
                </span>
                <span className="gh-chip-card-excerpt">
                  {excerpt ||
                    "Details aren't available here, but the link can still be opened on GitHub."}
                </span>
              </>
            )}
            {(author || updated) && (
              <span className="gh-chip-card-meta">
                {author && (
                  <>
                    <Avatar
                      name={author}
                      url={details?.authorAvatarUrl}
                      size={16}
                    />{" "}
                    {author}
                  </>
                )}
                {author && updated && " · "}
                {updated && `Updated ${updated}`}
              </span>
            )}
            {kind === "pr" && base && head && (
              <span className="gh-chip-card-meta">
                {base} ← {head}
              </span>
            )}
            {(labels.length > 0 || assignees.length > 0) && (
              <span className="gh-chip-card-meta">
                {labels.slice(0, 3).map((l) => (
                  <span key={l.name} className="gh-chip-label">
                    <span
                      className="gh-chip-dot"
                      style={{
                        background: labelColor(l.color) ?? "currentColor",
                      }}
                    />{" "}
                    {l.name}
                  </span>
                ))}
                {labels.length > 3 && <span>+{labels.length - 3}</span>}
                {assignees.length > 0 && (
                  <span
                    className="gh-chip-assignees"
                    aria-label={`Assigned to ${assignees.map((a) => a.login).join(", ")}`}
                  >
                    {assignees.slice(0, 3).map((a) => (
                      <Avatar
                        key={a.login}
                        name={a.login}
                        url={a.avatarUrl}
                        size={18}
                      />
                    ))}
                  </span>
                )}
              </span>
            )}
            <span className="gh-chip-card-foot">
              Click the chip to open on GitHub
            </span>
          </span>,
          document.body,
        )}
    </span>
  );
}
