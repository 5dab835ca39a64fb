// Tool calls as the transcript draws them: the compact row with its state,
// label and approval buttons, the change card of an edit that waits for
// approval, the change preview of a write, and the program's own app calls.

import { memo, useContext, useEffect, useRef, useState, type ReactNode } from "react";
import type { TranscriptBlock } from "../transcript/reducer";
import { toolBlockState } from "../transcript/grouping";
import { isWriteCall, type PreviewLine, type ToolPreview } from "../transcript/toolTitles";
import { splitToolLabel } from "../transcript/phases";
import { appCliCallLabel as appCommandOf } from "../transcript/appCall";
import { Check, ChevronDown, ChevronRight, Folder, LoaderCircle, X } from "../lib/icons";
import { joinPath, relativePath } from "../lib/paths";
import { Popover } from "../lib/popover";
import { FileIcon } from "../files";
import { approvalChoices, toolExpands, toolLabel, toolStateLabel, type ApprovalDecision, type ApprovalScope } from "./blockText";
import { loadToolOutput, OUTPUT_GONE } from "./toolOutput";
import { TranscriptContext } from "./context";

type Block = TranscriptBlock;

export type OnApproval = (requestId: string, decision: ApprovalDecision, scope?: ApprovalScope) => void;
export type OnOpenFile = (path: string, line?: number, column?: number) => void;
export type OnOpenDiff = (path: string, block: Block) => void;

export interface ToolActions {
  onApproval?: OnApproval;
  onOpenFile?: OnOpenFile;
  onOpenDiff?: OnOpenDiff;
  cwd?: string;
}

export function ApprovalButtons({ block, onApproval }: { block: Block; onApproval?: OnApproval }) {
  const choices = approvalChoices(block);
  if (!onApproval || !choices.length || !block.approval) return null;
  const id = block.approval.requestId;
  return (
    <div className="flex flex-wrap gap-1.5 pt-1.5" data-approval-buttons>
      {choices.map((c) => (
        <button
          key={c.label}
          type="button"
          title={c.tooltip}
          className={`rounded-md border border-edge px-2 py-0.5 text-[12px] ${c.decision === "deny" ? "text-red-400" : "text-content"} hover:bg-white/5`}
          onClick={() => onApproval(id, c.decision, c.scope)}
        >
          {c.label}
        </button>
      ))}
    </div>
  );
}

export function StateIcon({ block }: { block: Block }) {
  const state = toolBlockState(block);
  if (state === "pending") return <LoaderCircle size={12} className="shrink-0 animate-spin opacity-70" aria-hidden />;
  if (state === "rejected") return <X size={12} className="shrink-0 text-red-400" aria-hidden />;
  return <Check size={12} className="shrink-0 opacity-50" aria-hidden />;
}

function AllowanceBadge({ block }: { block: Block }) {
  const scope = block.approval?.decided === "allow" ? block.approval.scope : undefined;
  if (scope === "server") {
    return <span className="shrink-0 text-[11px] opacity-60" title={`Allowed for ${block.approval?.serverScope?.serverName ?? "this server"} in this chat`}>MCP server allowed for this chat</span>;
  }
  if (scope === "session") return <span className="shrink-0 text-[11px] opacity-60">Allowed for this chat</span>;
  return null;
}

/** A tool call's output, loaded from the store when it was left out of the transcript. */
export function ToolOutput({ block, error }: { block: Block; error?: boolean }) {
  const { sessionId } = useContext(TranscriptContext);
  // A subagent's step keeps its output under the parent block.
  const blockId = typeof block.parentBlockId === "string" ? block.parentBlockId : block.id;
  const stepId = typeof block.stepId === "string" ? block.stepId : undefined;
  const inline = typeof block.tool?.detail === "string" ? block.tool.detail : "";
  const [text, setText] = useState<string | null>(inline || null);
  useEffect(() => {
    if (inline || !block.tool?.detailOmitted) return;
    let live = true;
    void loadToolOutput(sessionId, blockId, stepId).then((t) => live && setText(t));
    return () => {
      live = false;
    };
  }, [inline, block.tool?.detailOmitted, sessionId, blockId, stepId]);
  return (
    <pre className={`mt-1 max-h-64 overflow-auto whitespace-pre-wrap rounded bg-black/20 p-2 font-mono text-[11px] ${error ? "text-red-400" : "opacity-80"}`} data-tool-output>
      {text ?? (block.tool?.detailOmitted ? "Loading output…" : OUTPUT_GONE)}
    </pre>
  );
}

// ---- change lines ----------------------------------------------------------------------------

const KEYWORDS = /\b(import|export|from|const|let|var|function|return|class|struct|enum|interface|type|async|await|def|func|fn|pub|impl|if|else|for|while|match|switch|case|new)\b/g;

/** A changed line with its light colouring: comments dimmed, keywords and capitalised names marked. */
function ColouredLine({ text }: { text: string }) {
  if (/^\s*(\/\/\/?|#)/.test(text)) return <span className="opacity-50">{text}</span>;
  const parts: ReactNode[] = [];
  let last = 0;
  const re = new RegExp(`${KEYWORDS.source}|\\b[A-Z][A-Za-z0-9_]*\\b`, "g");
  for (let m = re.exec(text); m; m = re.exec(text)) {
    if (m.index > last) parts.push(text.slice(last, m.index));
    const keyword = /^[a-z]/.test(m[0]);
    parts.push(<span key={m.index} className={keyword ? "text-violet-300" : "text-sky-300"}>{m[0]}</span>);
    last = m.index + m[0].length;
  }
  parts.push(text.slice(last));
  return <>{parts}</>;
}

function ChangeLines({ lines, limit, scroll }: { lines: PreviewLine[]; limit?: number; scroll?: boolean }) {
  const shown = limit ? lines.slice(0, limit) : lines;
  return (
    <div className={`font-mono text-[11px] leading-[1.45] ${scroll ? "max-h-[240px] overflow-auto whitespace-pre" : "overflow-hidden whitespace-pre-wrap"}`} data-change-lines>
      {shown.map((l, i) => (
        <div key={i} className={`flex gap-2 ${l.kind === "add" ? "bg-emerald-500/10" : l.kind === "del" ? "bg-red-500/10" : "opacity-60"}`} data-line-kind={l.kind}>
          <span className="w-8 shrink-0 select-none text-right opacity-40">{l.number ?? ""}</span>
          <span className="w-3 shrink-0 select-none opacity-70">{l.kind === "add" ? "+" : l.kind === "del" ? "−" : " "}</span>
          <span className="min-w-0">{l.kind === "context" ? l.text : <ColouredLine text={l.text} />}</span>
        </div>
      ))}
    </div>
  );
}

const previewOf = (b: Block): ToolPreview | undefined => (b.tool?.preview && typeof b.tool.preview === "object" ? b.tool.preview : undefined);
const linesOf = (p: ToolPreview | undefined): PreviewLine[] => (Array.isArray(p?.lines) ? p!.lines.filter((l) => l && typeof l.text === "string") : []);

function filePathOf(b: Block, cwd?: string): string | undefined {
  const p = previewOf(b);
  const path = p?.path ?? b.tool?.paths?.[0] ?? splitToolLabel(toolLabel(b), p).filePath;
  if (!path) return undefined;
  return cwd && !path.startsWith("/") ? joinPath(cwd, path) : path;
}

/** An edit or write that waits for approval: the file, its counts and the first changed lines. */
export function ChangeCard({ block, onApproval, onOpenFile, cwd }: { block: Block } & ToolActions) {
  const p = previewOf(block);
  const lines = linesOf(p);
  const path = filePathOf(block, cwd);
  const shownPath = path ? relativePath(path, cwd) : toolLabel(block);
  const additions = Math.round(Number(p?.additions ?? lines.filter((l) => l.kind === "add").length) || 0);
  const deletions = Math.round(Number(p?.deletions ?? lines.filter((l) => l.kind === "del").length) || 0);
  const empty = !lines.length && (p?.contentOnly || p?.kind === "write");
  return (
    <div className="my-1.5 overflow-hidden rounded-lg border border-edge" data-change-card={block.id}>
      <div className="flex min-w-0 items-center gap-1.5 border-b border-edge px-2.5 py-1.5 text-[12px]">
        <FileIcon name={shownPath.split("/").pop() ?? shownPath} size={14} />
        {path && onOpenFile ? (
          <button type="button" className="min-w-0 truncate font-mono hover:underline" title={path} onClick={() => onOpenFile(path)} data-change-path>
            {shownPath}
          </button>
        ) : (
          <span className="min-w-0 truncate font-mono" data-change-path>{shownPath}</span>
        )}
        <span className="flex-1" />
        {additions || deletions ? (
          <span className="shrink-0 font-mono text-[11px]" data-change-counts>
            <span className="text-emerald-400">+{additions}</span> <span className="text-red-400">−{deletions}</span>
          </span>
        ) : (
          <StateIcon block={block} />
        )}
      </div>
      <div className="px-1 py-1">{empty ? <div className="px-2 text-[11px] opacity-60">Empty file</div> : <ChangeLines lines={lines} limit={6} />}</div>
      <div className="px-2.5 pb-2">
        <ApprovalButtons block={block} onApproval={onApproval} />
      </div>
    </div>
  );
}

function previewHeader(b: Block): string {
  const state = toolBlockState(b);
  if (state === "pending") return "Proposed changes";
  if (state === "rejected") return "Attempted changes · tool did not complete";
  if (previewOf(b)?.contentOnly) return "Written content · previous contents unavailable";
  return "Change preview";
}

/** A write's file name that shows its changes in a popover on hover or focus. */
function ChangePreviewTarget({ block, name, children }: { block: Block; name: string; children: ReactNode }) {
  const anchor = useRef<HTMLButtonElement>(null);
  const [open, setOpen] = useState(false);
  const timers = useRef<{ open?: ReturnType<typeof setTimeout>; close?: ReturnType<typeof setTimeout> }>({});
  const inside = useRef({ pointer: false, focus: false });
  useEffect(() => () => (clearTimeout(timers.current.open), clearTimeout(timers.current.close)), []);
  const schedule = () => {
    clearTimeout(timers.current.close);
    if (inside.current.pointer || inside.current.focus) return;
    timers.current.close = setTimeout(() => setOpen(false), 180);
  };
  const enter = (e: React.PointerEvent) => {
    if (e.pointerType === "touch") return;
    inside.current.pointer = true;
    clearTimeout(timers.current.close);
    clearTimeout(timers.current.open);
    timers.current.open = setTimeout(() => setOpen(true), 300);
  };
  const leave = () => {
    inside.current.pointer = false;
    clearTimeout(timers.current.open);
    schedule();
  };
  const lines = linesOf(previewOf(block));
  return (
    <>
      <button
        ref={anchor}
        type="button"
        className="inline-flex min-w-0 items-center gap-1 font-mono hover:underline"
        aria-haspopup="dialog"
        aria-expanded={open}
        onPointerEnter={enter}
        onPointerLeave={leave}
        onFocus={() => ((inside.current.focus = true), setOpen(true))}
        onBlur={() => ((inside.current.focus = false), schedule())}
        onKeyDown={(e) => {
          if ((e.key === "ArrowDown" || (e.key === "Tab" && !e.shiftKey)) && open) {
            const first = document.querySelector<HTMLElement>("[data-change-preview] button");
            if (first) {
              e.preventDefault();
              first.focus();
            }
          }
        }}
        data-change-preview-target
      >
        {children}
      </button>
      {open && (
        <Popover anchor={anchor} side="bottom" align="start" width={460} maxHeight={280} onDismiss={() => setOpen(false)}>
          <div
            role="dialog"
            aria-label={`${previewHeader(block)}: ${name}`}
            data-change-preview
            onPointerEnter={() => ((inside.current.pointer = true), clearTimeout(timers.current.close))}
            onPointerLeave={leave}
            onFocus={() => ((inside.current.focus = true), clearTimeout(timers.current.close))}
            onBlur={() => ((inside.current.focus = false), schedule())}
          >
            <div className="flex items-center gap-2 border-b border-edge px-2.5 py-1.5 text-[12px]">
              <span className="flex-1 truncate opacity-80">{previewHeader(block)}</span>
              <button
                type="button"
                className="rounded px-1 opacity-70 hover:opacity-100"
                onClick={() => setOpen(false)}
                onKeyDown={(e) => {
                  if (e.key === "Tab" && e.shiftKey) {
                    e.preventDefault();
                    anchor.current?.focus();
                  }
                }}
              >
                Close preview
              </button>
            </div>
            <div className="p-1">{lines.length ? <ChangeLines lines={lines} scroll /> : <div className="px-2 py-1 text-[11px] opacity-60">Empty file</div>}</div>
          </div>
        </Popover>
      )}
    </>
  );
}

/** A tool's label: its action and target, a file target with its icon opening the file or diff. */
export function ToolLabel({ block, rejected, onOpenFile, onOpenDiff, cwd }: { block: Block; rejected?: boolean } & ToolActions) {
  const label = toolLabel(block);
  const p = previewOf(block);
  const split = splitToolLabel(label, p);
  const [wrapped, setWrapped] = useState(false);
  const tone = rejected ? "text-red-400" : "";
  if (!split.action || !split.target) {
    return (
      <span
        className={`min-w-0 font-mono text-[12px] ${wrapped ? "whitespace-pre-wrap break-words" : "truncate"} ${tone}`}
        title={wrapped ? "Show on one line" : undefined}
        onClick={(e) => {
          const el = e.currentTarget;
          if (wrapped || el.scrollWidth > el.clientWidth) {
            e.stopPropagation();
            setWrapped((w) => !w);
          }
        }}
        data-tool-label
      >
        {label}
      </span>
    );
  }
  const path = split.filePath ? (cwd && !split.filePath.startsWith("/") ? joinPath(cwd, split.filePath) : split.filePath) : undefined;
  let target: ReactNode = <span className="min-w-0 truncate font-mono">{split.target}</span>;
  if (split.action === "List") {
    target = (
      <span className="inline-flex min-w-0 items-center gap-1 font-mono">
        <Folder size={12} aria-hidden className="shrink-0 opacity-70" />
        <span className="truncate">{split.target}</span>
      </span>
    );
  } else if (split.isFile && split.fileName) {
    const icon = <FileIcon name={split.fileName} size={12} />;
    const write = isWriteCall(block.tool?.kind, label, p);
    if (write && (linesOf(p).length || p?.contentOnly)) {
      target = (
        <ChangePreviewTarget block={block} name={split.fileName}>
          {icon}
          <span className="truncate">{split.fileName}</span>
        </ChangePreviewTarget>
      );
    } else if (path && (onOpenFile || onOpenDiff)) {
      const diff = (split.action === "Edit" || split.action === "Write") && onOpenDiff;
      target = (
        <button type="button" className="inline-flex min-w-0 items-center gap-1 font-mono hover:underline" title={path} onClick={(e) => (e.stopPropagation(), diff ? onOpenDiff!(path, block) : onOpenFile?.(path))} data-tool-file={path}>
          {icon}
          <span className="truncate">{split.fileName}</span>
        </button>
      );
    } else {
      target = (
        <span className="inline-flex min-w-0 items-center gap-1 font-mono" title={path}>
          {icon}
          <span className="truncate">{split.fileName}</span>
        </span>
      );
    }
  }
  return (
    <span className={`inline-flex min-w-0 items-center gap-1.5 text-[12px] ${tone}`} data-tool-label>
      <span className="shrink-0 opacity-70">{split.action}</span>
      {target}
    </span>
  );
}

/** A call of the program's own app command: a chip with the logo and the command. */
export function AppCallView({ block, onApproval }: { block: Block; onApproval?: OnApproval }) {
  const app = appCommandOf(block)!;
  const state = toolBlockState(block);
  const awaiting = !!block.approval && !block.approval.decided;
  const rejected = state === "rejected";
  const [open, setOpen] = useState(false);
  const hasOutput = !!(block.tool?.detail || block.tool?.detailOmitted);
  const verb = awaiting ? "Run" : state === "pending" ? "Running" : "Ran";
  const chip = (
    <span className={`inline-flex min-w-0 items-center gap-1 rounded-md border px-1.5 py-0.5 font-mono text-[11px] ${rejected ? "border-red-400/50 text-red-400" : "border-edge"}`} title={app.label}>
      <img src="/orvex.png" alt="" aria-hidden className="size-3 shrink-0" />
      <span className="truncate">{app.label}</span>
    </span>
  );
  return (
    <div className="py-1" data-orvex-tool-call={app.action} data-tool-state={state}>
      <div className="flex min-w-0 items-center gap-1.5 text-[12px]">
        <span className="shrink-0 opacity-70">{verb}</span>
        {rejected && hasOutput ? (
          <button type="button" className="inline-flex min-w-0 items-center gap-1" aria-expanded={open} aria-label={`${open ? "Hide" : "Show"} error details for Orvex: ${app.label}`} onClick={() => setOpen((o) => !o)}>
            {chip}
            {open ? <ChevronDown size={11} aria-hidden /> : <ChevronRight size={11} aria-hidden />}
          </button>
        ) : (
          chip
        )}
      </div>
      {awaiting && <pre className="mt-1 max-h-32 overflow-auto whitespace-pre-wrap rounded bg-black/20 p-2 font-mono text-[11px] opacity-80" data-app-command-line>{app.command}</pre>}
      {open && <ToolOutput block={block} error />}
      <ApprovalButtons block={block} onApproval={onApproval} />
    </div>
  );
}

/** A tool call: the app call, the change card of an edit awaiting approval, or the compact row. */
export const ToolCallView = memo(function ToolCallView({ block, onApproval, onOpenFile, onOpenDiff, cwd, compact }: { block: Block; compact?: boolean } & ToolActions) {
  const [open, setOpen] = useState(false);
  if (appCommandOf(block)) return <AppCallView block={block} onApproval={onApproval} />;
  const label = toolLabel(block);
  const state = toolBlockState(block);
  const awaiting = !!block.approval && !block.approval.decided;
  const write = isWriteCall(block.tool?.kind, label, previewOf(block));
  if (write && awaiting && !compact) return <ChangeCard block={block} onApproval={onApproval} onOpenFile={onOpenFile} cwd={cwd} />;
  const expands = toolExpands(block);
  const rejected = state === "rejected";
  const head = (
    <>
      <StateIcon block={block} />
      <ToolLabel block={block} rejected={rejected} onOpenFile={onOpenFile} onOpenDiff={onOpenDiff} cwd={cwd} />
      <AllowanceBadge block={block} />
    </>
  );
  const toggleLabel = rejected ? `${open ? "Hide" : "Show"} error details for ${label}` : undefined;
  return (
    <div className={`${compact ? "py-0.5" : "py-1"}`} data-tool-call={block.id} data-tool-state={state} aria-label={`${toolStateLabel(block)} tool call: ${label}`}>
      {expands ? (
        <div className="flex w-full min-w-0 items-center gap-1.5">
          {head}
          <button type="button" className="shrink-0 rounded opacity-70 hover:opacity-100" aria-expanded={open} aria-label={toggleLabel ?? `${open ? "Hide" : "Show"} output of ${label}`} onClick={() => setOpen((o) => !o)} data-tool-toggle>
            {open ? <ChevronDown size={11} aria-hidden /> : <ChevronRight size={11} aria-hidden />}
          </button>
        </div>
      ) : (
        <div className="flex min-w-0 items-center gap-1.5">{head}</div>
      )}
      {open && expands && <ToolOutput block={block} error={rejected} />}
      <ApprovalButtons block={block} onApproval={onApproval} />
    </div>
  );
});
