// A markdown table in its wrapper, with the copy action: markdown and HTML.

import { useRef, useState, type ReactNode } from "react";
import { Check, Copy } from "../../lib/icons";
import { tableToCopy } from "./tableCopy";

async function writeBoth(markdown: string, html: string): Promise<void> {
  if (typeof ClipboardItem !== "undefined" && navigator.clipboard.write) {
    await navigator.clipboard.write([
      new ClipboardItem({ "text/plain": new Blob([markdown], { type: "text/plain" }), "text/html": new Blob([html], { type: "text/html" }) }),
    ]);
  } else await navigator.clipboard.writeText(markdown);
}

export function TableShell({ children }: { children: ReactNode }) {
  const table = useRef<HTMLTableElement>(null);
  const [status, setStatus] = useState<string | null>(null);
  const copy = async () => {
    if (!table.current) return;
    const result = tableToCopy(table.current);
    try {
      if ("error" in result) throw new Error(result.error);
      await writeBoth(result.markdown, result.html);
      setStatus("Table copied");
    } catch (e) {
      setStatus(`Could not copy table. ${e instanceof Error ? e.message : String(e)}`);
    }
    setTimeout(() => setStatus(null), 2000);
  };
  return (
    <div data-streamdown="table-wrapper" className="markdown-table-shell">
      <div className="markdown-overlay-actions">
        <button type="button" aria-label="Copy table" title={status ?? "Copy table"} onClick={copy}>
          {status === "Table copied" ? <Check size={12} /> : <Copy size={12} />}
        </button>
      </div>
      <table ref={table} data-streamdown="table">
        {children}
      </table>
    </div>
  );
}
