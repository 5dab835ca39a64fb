// A markdown table in its wrapper, with the copy action: markdown and HTML.

import { useLayoutEffect, useRef, type ReactNode } from "react";
import { BlockActions } from "./BlockActions";
import { markNarrowColumns } from "./blockMarkdown";
import { tableToCopy } from "./tableCopy";

export function TableShell({ children }: { children: ReactNode }) {
  const table = useRef<HTMLTableElement>(null);
  // Narrow columns are marked after every render, as the answer's rows grow.
  useLayoutEffect(() => {
    if (table.current) markNarrowColumns(table.current);
  });
  const content = () => {
    const result = table.current ? tableToCopy(table.current) : { error: "This table has no rows to copy." };
    if ("error" in result) throw new Error(result.error);
    return { text: result.markdown, html: result.html };
  };
  return (
    <div data-streamdown="table-wrapper" className="markdown-table-shell" data-overlay-actions>
      <BlockActions label="table" content={content} />
      <table ref={table} data-streamdown="table">
        {children}
      </table>
    </div>
  );
}
