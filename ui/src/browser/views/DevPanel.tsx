// The console and network panel under the page: the tab's console and
// network rows, problems only, clearing, a details pane per row and "Add to
// chat". Response bodies are asked of the core only when a response is
// opened or a request is handed to the chat.

import { useEffect, useRef, useState, type KeyboardEvent, type ReactNode } from "react";
import { Plus, X } from "../../lib/icons";
import { call } from "../coreTabs";
import {
  consoleEntryText,
  headerList,
  networkRequestText,
  shortAddress,
  type ConsoleRow,
  type NetworkRow,
  type ResponseBody,
} from "../chatTexts";
import { bodyWorthFetching, filterRows, prettyPrint, shownBody, statusColumn } from "../networkPanel";
import { addTextToChat, clearList, showNotice, type BrowserTab } from "../store";

type List = "console" | "network";
type BodyState = { kind: "none" } | { kind: "loading" } | { kind: "ready"; body: ResponseBody } | { kind: "gone" };

const LEVEL_CLASS: Record<string, string> = { error: "text-red-300", warn: "text-amber-300", debug: "opacity-50" };
const capitalised = (s: string) => s[0].toUpperCase() + s.slice(1);

function fetchBody(tab: number, row: NetworkRow): Promise<ResponseBody> {
  return call<ResponseBody>("browser_response_body", { tab, requestId: row.id });
}

export function addConsoleRow(row: ConsoleRow, page: string): void {
  addTextToChat(`Console ${row.level}`, row.text.split("\n")[0], consoleEntryText(row, page));
}

/** Hands a request to the chat, with its body when one is given or worth fetching. */
export async function addRequest(tab: number, row: NetworkRow, body: ResponseBody | null): Promise<void> {
  let shown = body;
  if (!shown && bodyWorthFetching(row)) {
    shown = await fetchBody(tab, row).catch(() => {
      showNotice("The response body is no longer available; added the request only");
      return null;
    });
  }
  const label = `${row.method} ${row.status ?? ""}`.trim();
  addTextToChat(label, shortAddress(row.url, 60), networkRequestText(row, shown));
}

function Section({ title, children }: { title: string; children: ReactNode }) {
  return (
    <section className="mt-2">
      <h4 className="mb-1 text-[11px] font-semibold uppercase opacity-60">{title}</h4>
      {children}
    </section>
  );
}

function Rows({ rows }: { rows: Array<[string, string]> }) {
  return (
    <dl className="grid grid-cols-[max-content_1fr] gap-x-3 gap-y-0.5">
      {rows.map(([name, value], i) => (
        <div key={`${name}-${i}`} className="contents">
          <dt className="opacity-60">{name}</dt>
          <dd className="break-all">{value}</dd>
        </div>
      ))}
    </dl>
  );
}

function HeaderRows({ headers }: { headers: Record<string, unknown> | undefined }) {
  const rows = headerList(headers);
  return rows.length ? <Rows rows={rows} /> : <p className="opacity-60">Not captured for this request.</p>;
}

function statusText(row: NetworkRow): string {
  if (row.error) return `Failed: ${row.error}`;
  if (row.status === undefined) return "Pending";
  return row.statusText ? `${row.status} ${row.statusText}` : String(row.status);
}

function RequestDetails({ tab, row, onBody }: { tab: number; row: NetworkRow; onBody: (body: ResponseBody | null) => void }) {
  const [view, setView] = useState<"headers" | "payload" | "response">("headers");
  const [body, setBody] = useState<BodyState>({ kind: "none" });
  const tabs = (["headers", ...(row.postData ? ["payload"] : []), "response"] as const).slice() as Array<"headers" | "payload" | "response">;
  const shown = tabs.includes(view) ? view : "headers";
  const worth = bodyWorthFetching(row);
  useEffect(() => {
    onBody(null);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);
  useEffect(() => {
    if (shown !== "response" || !worth || body.kind !== "none") return;
    let live = true;
    setBody({ kind: "loading" });
    fetchBody(tab, row).then(
      (answer) => {
        if (!live) return;
        setBody({ kind: "ready", body: answer });
        onBody(answer);
      },
      () => live && setBody({ kind: "gone" }),
    );
    return () => {
      live = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [shown, worth, row.id, tab]);
  let response: ReactNode;
  if (row.error) response = `The request failed (${row.error}), so there is no response.`;
  else if (!row.done) response = "Still loading…";
  else if (!worth) response = `This response isn't text${row.mimeType ? ` (${row.mimeType})` : ""}, so it isn't shown here.`;
  else if (body.kind === "gone") response = "The response is no longer available. The page may have moved on; reload it to capture it again.";
  else if (body.kind !== "ready") response = "Loading the response…";
  else if (body.body.base64Encoded) response = "The response is binary, so it isn't shown here.";
  else if (!body.body.body) response = "The response is empty.";
  else response = <pre className="whitespace-pre-wrap break-all font-mono" data-response-body>{shownBody(body.body.body)}</pre>;
  return (
    <>
      <div role="tablist" className="flex gap-2 border-b border-edge pb-1">
        {tabs.map((t) => (
          <button key={t} type="button" role="tab" aria-selected={t === shown} className={t === shown ? "font-semibold" : "opacity-60"} onClick={() => setView(t)}>
            {capitalised(t)}
          </button>
        ))}
      </div>
      {shown === "headers" && (
        <>
          <Section title="General">
            <Rows
              rows={[
                ["URL", row.url],
                ["Method", row.method],
                ["Status", statusText(row)],
                ...(row.type ? [["Type", row.type] as [string, string]] : []),
                ...(row.mimeType ? [["Content type", row.mimeType] as [string, string]] : []),
                ...(row.size !== undefined ? [["Size", `${row.size} bytes`] as [string, string]] : []),
              ]}
            />
          </Section>
          <Section title="Response headers">
            <HeaderRows headers={row.responseHeaders} />
          </Section>
          <Section title="Request headers">
            <HeaderRows headers={row.requestHeaders} />
          </Section>
        </>
      )}
      {shown === "payload" && <pre className="mt-2 whitespace-pre-wrap break-all font-mono">{prettyPrint(row.postData ?? "")}</pre>}
      {shown === "response" && <div className="mt-2">{response}</div>}
    </>
  );
}

export function DevPanel({ tab, onClose }: { tab: BrowserTab; onClose: () => void }) {
  const [list, setList] = useState<List>("console");
  const [problemsOnly, setProblemsOnly] = useState(false);
  const [selectedRequest, setSelectedRequest] = useState<string | null>(null);
  const [selectedConsole, setSelectedConsole] = useState<ConsoleRow | null>(null);
  const [wide, setWide] = useState(true);
  const body = useRef<ResponseBody | null>(null);
  const ref = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const el = ref.current;
    if (!el || typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(() => setWide(el.getBoundingClientRect().width >= 560));
    observer.observe(el);
    return () => observer.disconnect();
  }, []);
  const request = selectedRequest !== null ? (tab.network.find((r) => r.id === selectedRequest) ?? null) : null;
  const consoleRow = selectedConsole && tab.console.includes(selectedConsole) ? selectedConsole : null;
  const rows = list === "console" ? filterRows(tab.console, problemsOnly) : filterRows(tab.network, problemsOnly);
  const detailsOpen = list === "console" ? !!consoleRow : !!request;
  const closeDetails = () => (list === "console" ? setSelectedConsole(null) : setSelectedRequest(null));
  const onDetailsKey = (e: KeyboardEvent) => {
    if (e.key !== "Escape") return;
    e.stopPropagation();
    closeDetails();
  };
  const addButton = (run: () => void) => (
    <button type="button" className="browser-row-add invisible flex items-center gap-1 text-[11px] group-hover:visible group-focus-within:visible" onClick={(e) => {
      e.stopPropagation();
      run();
    }}>
      <Plus size={11} aria-hidden /> Add to chat
    </button>
  );
  return (
    <div ref={ref} className="browser-dev-panel flex shrink-0 flex-col border-t border-edge text-[12px]" style={{ height: "14rem" }} data-dev-panel>
      <div className="flex items-center gap-3 px-2 py-1">
        {(["console", "network"] as const).map((name) => (
          <button key={name} type="button" aria-pressed={list === name} className={list === name ? "font-semibold" : "opacity-60"} onClick={() => setList(name)}>
            {capitalised(name)} <span className="opacity-60">{tab[name].length}</span>
          </button>
        ))}
        <label className="flex items-center gap-1">
          <input type="checkbox" checked={problemsOnly} onChange={(e) => setProblemsOnly(e.target.checked)} /> Problems only
        </label>
        <span className="flex-1 opacity-50">Click a row for details</span>
        <button type="button" onClick={() => {
          clearList(tab.id, list);
          closeDetails();
        }}>{`Clear ${list}`}</button>
        <button type="button" aria-label="Close console and network" onClick={onClose}>
          <X size={12} aria-hidden />
        </button>
      </div>
      <div className={`relative flex min-h-0 flex-1 ${wide ? "flex-row" : "flex-col"}`}>
        <ul className="min-h-0 flex-1 overflow-auto" data-dev-rows>
          {!rows.length && (
            <li className="px-2 py-2 opacity-60">{list === "console" ? "No console messages yet." : "No requests yet. Reload to see the page's requests."}</li>
          )}
          {list === "console"
            ? (rows as ConsoleRow[]).map((row, i) => (
                <li
                  key={i}
                  tabIndex={0}
                  aria-selected={row === consoleRow}
                  className={`group flex cursor-default items-start gap-2 border-b border-edge/40 px-2 py-0.5 ${row === consoleRow ? "bg-white/10" : "hover:bg-white/5"}`}
                  onClick={() => setSelectedConsole(row === consoleRow ? null : row)}
                >
                  <span className={`w-10 shrink-0 ${LEVEL_CLASS[row.level] ?? ""}`}>{row.level}</span>
                  <span className="line-clamp-3 flex-1 whitespace-pre-wrap break-all font-mono">{row.text}</span>
                  {row.source && <span className="shrink-0 opacity-50">{shortAddress(row.source, 80)}</span>}
                  {addButton(() => addConsoleRow(row, tab.url))}
                </li>
              ))
            : (rows as NetworkRow[]).map((row) => {
                const bad = !!row.error || (row.status ?? 0) >= 400;
                return (
                  <li
                    key={row.id}
                    tabIndex={0}
                    aria-selected={row.id === request?.id}
                    className={`group flex cursor-default items-center gap-2 border-b border-edge/40 px-2 py-0.5 ${row.id === request?.id ? "bg-white/10" : "hover:bg-white/5"}`}
                    onClick={() => setSelectedRequest(row.id === request?.id ? null : row.id)}
                  >
                    <span className="w-12 shrink-0 font-mono">{row.method}</span>
                    <span className={`w-9 shrink-0 ${bad ? "text-red-300" : ""}`}>{statusColumn(row)}</span>
                    <span className="min-w-0 flex-1 truncate">{shortAddress(row.url, 300)}</span>
                    <span className="shrink-0 opacity-50">{row.type}</span>
                    {addButton(() => void addRequest(tab.id, row, null))}
                  </li>
                );
              })}
        </ul>
        {detailsOpen && (
          <div
            className={`browser-dev-details min-h-0 overflow-auto bg-[var(--surface,#1b1b1f)] p-2 ${wide ? "w-[55%] border-l border-edge" : "absolute inset-0"}`}
            onKeyDown={onDetailsKey}
            data-dev-details
          >
            <div className="flex items-center gap-2">
              <span className="min-w-0 flex-1 truncate font-mono">
                {consoleRow && list === "console" ? `Console ${consoleRow.level}` : request ? `${request.method} ${shortAddress(request.url, 120)}` : ""}
              </span>
              <button type="button" onClick={() => {
                if (list === "console" && consoleRow) addConsoleRow(consoleRow, tab.url);
                else if (request) void addRequest(tab.id, request, body.current);
              }}>Add to chat</button>
              <button type="button" aria-label="Close details" title="Close (Esc)" onClick={closeDetails}>
                <X size={12} aria-hidden />
              </button>
            </div>
            {list === "console" && consoleRow && (
              <>
                <pre className="mt-2 whitespace-pre-wrap break-all font-mono">{consoleRow.text}</pre>
                <Section title="Where">
                  <Rows rows={[["Source", consoleRow.source ?? "Not given"], ["Page", tab.url]]} />
                </Section>
              </>
            )}
            {list === "network" && request && <RequestDetails key={request.id} tab={tab.id} row={request} onBody={(b) => (body.current = b)} />}
          </div>
        )}
      </div>
    </div>
  );
}
