// A glance at a pull request's changed files in the narrow panel: the file
// and line totals, the first six files with a bar of their share of the
// largest change, and the way into the Code tab (on a chosen file).

import { FileIcon } from "../../files";
import type { DiffState } from "./PullRequestTabs";

const SHOWN = 6;
const BAR_PX = 48;

const grouped = (n: number) => n.toLocaleString();

/** A file's bar: its changes against the largest, at least 8 pixels, at most 48. */
export function glanceBarWidth(changes: number, largest: number): number {
  return Math.max(8, largest > 0 ? Math.round((changes / largest) * BAR_PX) : 0);
}

function splitPath(path: string): { folder: string; name: string } {
  const at = path.lastIndexOf("/");
  return at < 0 ? { folder: "", name: path } : { folder: path.slice(0, at + 1), name: path.slice(at + 1) };
}

export function ChangedFilesGlance({ diff, onOpen }: { diff: DiffState; onOpen(path: string | null): void }) {
  const files = diff.value?.files ?? [];
  const largest = files.reduce((n, f) => Math.max(n, f.additions + f.deletions), 0);
  const additions = diff.value ? diff.value.additions : 0;
  const deletions = diff.value ? diff.value.deletions : 0;
  return (
    <section className="inbox-glance" aria-label="Changed files">
      <div className="inbox-glance-head">
        <h3>Changed files</h3>
        {diff.value && (
          <span className="inbox-glance-totals">
            {files.length} {files.length === 1 ? "file" : "files"} <span className="inbox-plus">+{grouped(additions)}</span> <span className="inbox-minus">-{grouped(deletions)}</span>
          </span>
        )}
        {diff.loading && <span className="inbox-spinner" role="status" aria-label="Loading changes" />}
        {diff.value && files.length > 0 && (
          <button type="button" className="inbox-link-button inbox-glance-all" onClick={() => onOpen(null)}>
            {files.length > SHOWN ? `View all ${files.length}` : "View diff"}
          </button>
        )}
      </div>
      {diff.error && !diff.value && (
        <p className="inbox-detail-error" role="alert">
          {diff.error}
        </p>
      )}
      {diff.value && files.length === 0 && <p className="inbox-muted">No file changes</p>}
      {files.length > 0 && (
        <ul className="inbox-glance-files">
          {files.slice(0, SHOWN).map((f) => {
            const { folder, name } = splitPath(f.path);
            const changes = f.additions + f.deletions;
            const width = glanceBarWidth(changes, largest);
            const green = changes > 0 ? Math.round((f.additions / changes) * 100) : 0;
            return (
              <li key={f.path}>
                <button type="button" className="inbox-glance-file" title={f.path} onClick={() => onOpen(f.path)}>
                  <FileIcon name={name} size={14} />
                  <span className="inbox-glance-path">
                    {folder && <span className="inbox-glance-folder">{folder}</span>}
                    <span className="inbox-glance-name">{name}</span>
                  </span>
                  <span className="inbox-glance-bar" style={{ width, background: `linear-gradient(to right, #3fb950 ${green}%, #f85149 ${green}%)` }} aria-hidden />
                  <span className="inbox-plus">+{grouped(f.additions)}</span>
                  <span className="inbox-minus">-{grouped(f.deletions)}</span>
                </button>
              </li>
            );
          })}
        </ul>
      )}
    </section>
  );
}
