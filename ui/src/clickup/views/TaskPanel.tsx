// The ClickUp task panel (edit, details, comments, files, hand to an agent)
// and the new-task panel (create with up to ten files).

import { useEffect, useRef, useState } from "react";
import { pickSavePath } from "../../files";
import { openUrl } from "../../lib/drag/opener";
import { invokeRaw } from "../../bridge/core";
import { readTask, type ClickupAttachment, type ClickupList, type ClickupTask, type ClickupTaskDetails, type ClickupUser } from "../client";
import { dueBeforeStart, emptyForm, formFromTask, sortedStatuses, taskCreateInput, taskUpdateInput, type ClickupTaskForm } from "../form";
import type { ClickupStore } from "../store";
import { attachmentsFromPaths, copyWithAttachments, filesFromDataTransfer, FOLDER_MIME, pickAttachments, subscribeNativeFileDrops, type ComposerAttachment } from "../../attachments";
import { encodeBase64 } from "../../lib/base64";
import { CLICKUP_APP_HOST } from "../config";
import { gatherTaskForAgent } from "../gather";
import { clickupErrorText, dateLabel, findUrls, linkLabel } from "../text";
import { SearchableChoice, TaskFormFields } from "./TaskForm";

export interface AgentTarget {
  id: string;
  label: string;
  disabled?: boolean;
  /** Shown as a heading before this entry. */
  heading?: string;
  title?: string;
}

/** The chats of the linked project a task can continue in, picked after "Continue in a session…". */
export interface ChatChoices {
  heading: string;
  chats: AgentTarget[];
}

/** "Copy task": the task's prompt with its downloaded files on the clipboard. */
export function CopyTaskButton({ store, task, label = "Copy task" }: { store: ClickupStore; task: ClickupTask; label?: string }) {
  const [state, setState] = useState<"idle" | "busy" | "done" | "failed">("idle");
  const copy = async () => {
    if (state === "busy") return;
    setState("busy");
    try {
      const { prompt, paths } = await gatherTaskForAgent(store.client, task);
      await copyWithAttachments(prompt, await attachmentsFromPaths(paths));
      setState("done");
    } catch {
      setState("failed");
    }
    setTimeout(() => setState("idle"), 1800);
  };
  return (
    <button type="button" aria-label={label} title={state === "failed" ? "Couldn't copy. Try again" : `${label} (name, description, files)`} onClick={() => void copy()} aria-busy={state === "busy" || undefined}>
      {state === "done" ? "Copied" : state === "failed" ? "!" : state === "busy" ? "…" : "Copy"}
    </button>
  );
}

/** Whole minutes as "2h 5m", "3h" or "45m"; nothing for a missing or zero time. */
export function minutesText(ms: number | null): string | null {
  if (!ms) return null;
  const minutes = Math.round(ms / 60_000);
  const hours = Math.floor(minutes / 60);
  const rest = minutes % 60;
  if (hours === 0) return `${rest}m`;
  return rest === 0 ? `${hours}h` : `${hours}h ${rest}m`;
}

const sizeText = (size: number | null) => {
  if (!size) return null;
  if (size < 1024) return `${size} B`;
  if (size < 1_048_576) return `${Math.round(size / 1024)} KB`;
  return `${(size / 1_048_576).toFixed(1)} MB`;
};

function AttachmentRow({ store, taskId, a }: { store: ClickupStore; taskId: string; a: ClickupAttachment }) {
  const [busy, setBusy] = useState<string | null>(null);
  const [note, setNote] = useState<string | null>(null);
  const flash = (text: string) => {
    setNote(text);
    setTimeout(() => setNote(null), 1800);
  };
  const run = async (label: string, work: () => Promise<string | null>, failed: string) => {
    if (busy) return;
    setBusy(label);
    try {
      const done = await work();
      if (done) flash(done);
    } catch (error) {
      setNote(error instanceof Error && error.name === "ClickupError" ? clickupErrorText(error) : failed);
    } finally {
      setBusy(null);
    }
  };
  const open = () =>
    a.id
      ? run("Downloading…", async () => {
          const file = await store.client.downloadAttachment(taskId, a.id);
          await invokeRaw("open_path_with_default_app", { path: file.path });
          return null;
        }, "Couldn't open the file.")
      : void openUrl(a.url);
  const line = busy ?? note ?? [a.extension.toUpperCase(), sizeText(a.size), dateLabel(a.date)].filter(Boolean).join(" · ");
  return (
    <li className="clickup-attachment">
      <button type="button" className="clickup-link" onClick={() => void open()}>
        {a.title || "Attachment"}
      </button>
      <span className="clickup-muted">{line}</span>
      {a.id ? (
        <button
          type="button"
          onClick={() =>
            void run("Downloading…", async () => {
              const file = await store.client.downloadAttachment(taskId, a.id);
              await copyWithAttachments("", await attachmentsFromPaths([file.path]));
              return "Copied";
            }, "Couldn't copy the file.")
          }
        >
          Copy file
        </button>
      ) : null}
      {a.id ? (
        <button
          type="button"
          onClick={() =>
            void run("Saving…", async () => {
              const to = await pickSavePath("Save attachment", a.title || "attachment", { name: "All files", extensions: ["*"] });
              if (!to) return null;
              await store.client.saveAttachment(taskId, a.id, to);
              return "Saved";
            }, "Couldn't save the file.")
          }
        >
          Save as…
        </button>
      ) : null}
      <button type="button" onClick={() => void openUrl(a.url)}>
        Open in ClickUp
      </button>
    </li>
  );
}

function Details({ store, task, readOnly }: { store: ClickupStore; task: ClickupTask; readOnly: boolean }) {
  const [details, setDetails] = useState<ClickupTaskDetails | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [round, setRound] = useState(0);
  const [comment, setComment] = useState("");
  const [posting, setPosting] = useState(false);
  const [commentError, setCommentError] = useState<string | null>(null);
  useEffect(() => {
    let live = true;
    store.client.taskDetails(task.id).then(
      (d) => live && (setDetails(d), setError(null)),
      (e) => live && setError(`Couldn't load links, attachments and comments. ${clickupErrorText(e)}`),
    );
    return () => {
      live = false;
    };
  }, [store, task.id, task.dateUpdated, round]);
  const post = async () => {
    if (!comment.trim() || posting) return;
    setPosting(true);
    try {
      await store.client.postComment(task.id, comment);
      setComment("");
      setCommentError(null);
      setRound((r) => r + 1);
    } catch (e) {
      setCommentError(clickupErrorText(e));
    } finally {
      setPosting(false);
    }
  };
  if (error && !details)
    return (
      <div className="clickup-details" role="alert">
        {error}{" "}
        <button type="button" onClick={() => setRound((r) => r + 1)}>
          Try again
        </button>
      </div>
    );
  if (!details) return <div className="clickup-details clickup-muted" aria-label="Loading task details">Loading…</div>;
  const links: { url: string; source: string }[] = [];
  const addLink = (url: string, source: string) => {
    if (/^https?:\/\//i.test(url) && !links.some((l) => l.url === url)) links.push({ url, source });
  };
  for (const f of task.customFields) if (f.type === "url") addLink(f.text.trim(), f.name);
  for (const url of findUrls(task.markdownDescription ?? "")) addLink(url, "Description");
  for (const c of details.comments) for (const url of findUrls(c.text)) addLink(url, "Comment");
  const taskAddress = (id: string) => `https://${CLICKUP_APP_HOST}/t/${encodeURIComponent(id)}`;
  const relations: [string, string[]][] = [
    ["Parent", details.parentId ? [details.parentId] : []],
    ["Waiting on", details.dependencies.filter((d) => d.kind === "waitingOn").map((d) => d.id)],
    ["Blocking", details.dependencies.filter((d) => d.kind === "blocking").map((d) => d.id)],
    ["Linked", details.linkedTaskIds],
  ];
  return (
    <div className="clickup-details">
      <h4>{`Links (${links.length})`}</h4>
      <ul>
        {links.map((l) => (
          <li key={l.url}>
            <button type="button" className="clickup-link" onClick={() => void openUrl(l.url)}>
              {linkLabel(l.url)}
            </button>{" "}
            <span className="clickup-muted">{l.source}</span>
          </li>
        ))}
      </ul>
      <h4>{`Attachments (${details.attachments.length})`}</h4>
      <ul>
        {details.attachments.map((a) => (
          <AttachmentRow key={a.id || a.url} store={store} taskId={task.id} a={a} />
        ))}
      </ul>
      {details.subtasks.length ? <h4>{`Subtasks (${details.subtasks.length})`}</h4> : null}
      <ul>
        {details.subtasks.map((s) => (
          <li key={s.id} className="clickup-subtask">
            <button type="button" className="clickup-link" onClick={() => void openUrl(s.url ?? taskAddress(s.id))}>
              <span className="clickup-dot" style={{ background: s.color }} title={s.status} /> {s.name}
            </button>
            <CopyTaskButton store={store} task={readTask({ id: s.id, name: s.name, listId: task.listId })} label={`Copy subtask ${s.name}`} />
          </li>
        ))}
      </ul>
      {details.checklists.map((c) => (
        <div key={c.id}>
          <h4>{`${c.name || "Checklist"} ${c.items.filter((i) => i.resolved).length}/${c.items.length} done`}</h4>
          <ul>
            {c.items.map((i) => (
              <li key={i.id}>{`${i.resolved ? "☑" : "☐"} ${i.name}`}</li>
            ))}
          </ul>
        </div>
      ))}
      {relations.some(([, ids]) => ids.length) ? <h4>Relationships</h4> : null}
      {relations
        .filter(([, ids]) => ids.length)
        .map(([label, ids]) => (
          <div key={label} className="clickup-relation">
            <span className="clickup-muted">{label}</span>
            {ids.map((id) => (
              <button key={id} type="button" className="clickup-link" onClick={() => void openUrl(taskAddress(id))}>
                {`#${id}`}
              </button>
            ))}
          </div>
        ))}
      <h4>Details</h4>
      <dl className="clickup-facts">
        <dt>Task ID</dt>
        <dd>{`#${task.customId ?? task.id}`}</dd>
        {(
          [
            ["Created by", details.creator?.username],
            ["Created", dateLabel(task.dateCreated)],
            ["Updated", dateLabel(task.dateUpdated)],
            ["Closed", dateLabel(task.dateClosed)],
            ["Watchers", details.watchers.map((w) => w.username).join(", ")],
            ["Time estimate", minutesText(details.timeEstimate)],
            ["Time tracked", minutesText(details.timeSpent)],
            ["Sprint points", details.points === null ? null : String(details.points)],
          ] as [string, string | null | undefined][]
        )
          .filter(([, value]) => value)
          .map(([label, value]) => (
            <div key={label} className="clickup-fact">
              <dt>{label}</dt>
              <dd>{value}</dd>
            </div>
          ))}
        {task.tags.length ? (
          <>
            <dt>Tags</dt>
            <dd>{task.tags.join(", ")}</dd>
          </>
        ) : null}
        {task.customFields
          .filter((f) => f.type !== "url")
          .map((f) => (
            <div key={f.id} className="clickup-fact">
              <dt>{f.name}</dt>
              <dd>{f.type === "date" ? dateLabel(Number(f.text)) : f.text}</dd>
            </div>
          ))}
      </dl>
      <h4>{details.commentsFailed ? "Comments" : `Comments (${details.comments.length})`}</h4>
      {details.commentsFailed ? (
        <p className="clickup-muted">Couldn't load comments. Open the task in ClickUp to read them.</p>
      ) : details.comments.length === 0 ? (
        <p className="clickup-muted">No comments.</p>
      ) : (
        <ul className="clickup-comments">
          {details.comments.map((c) => (
            <li key={c.id}>
              <strong>{c.user.username || "Someone"}</strong>
              {c.date ? ` · ${dateLabel(c.date)}` : ""}
              <p>{c.text.trim()}</p>
            </li>
          ))}
        </ul>
      )}
      {readOnly ? null : (
        <div className="clickup-comment-box">
          <textarea
            rows={2}
            maxLength={10000}
            aria-label="Write a comment"
            placeholder="Write a comment…"
            value={comment}
            onChange={(e) => setComment(e.target.value)}
            onKeyDown={(e) => {
              if (e.key === "Enter" && (e.ctrlKey || e.metaKey)) {
                e.preventDefault();
                void post();
              }
            }}
          />
          <button type="button" disabled={!comment.trim() || posting} onClick={() => void post()}>
            {posting ? "Posting…" : "Comment"}
          </button>
          <span className="clickup-muted">Posts as you · Ctrl+Enter</span>
          {commentError ? <p role="alert">{commentError}</p> : null}
        </div>
      )}
    </div>
  );
}

export function TaskPanel({
  store,
  task,
  listName,
  meta,
  members,
  readOnly,
  saving,
  agents,
  chatChoices = null,
  onHandOver,
  onClose,
}: {
  store: ClickupStore;
  task: ClickupTask;
  listName: string;
  meta: ClickupList | null;
  members: ClickupUser[];
  readOnly: boolean;
  saving: boolean;
  agents: AgentTarget[];
  /** Without them (no linked project) "Continue in a session…" is disabled. */
  chatChoices?: ChatChoices | null;
  onHandOver(target: string, task: ClickupTask): Promise<void>;
  onClose(): void;
}) {
  const [base, setBase] = useState<ClickupTaskForm>(() => formFromTask(task));
  const [form, setForm] = useState<ClickupTaskForm>(base);
  const [note, setNote] = useState<string | null>(null);
  const [menu, setMenu] = useState<false | "main" | "chats">(false);
  const [gathering, setGathering] = useState(false);
  const changes = taskUpdateInput(base, form);
  const dirty = Object.keys(changes).length > 0;
  const shown = useRef(task);
  useEffect(() => {
    if (shown.current.id !== task.id || (!dirty && task.dateUpdated !== shown.current.dateUpdated)) {
      const next = formFromTask(task);
      setBase(next);
      setForm(next);
    }
    shown.current = task;
  }, [task, dirty]);
  const canSave = !readOnly && !saving && dirty && !dueBeforeStart(form) && form.name.trim() !== "";
  const save = async () => {
    if (!canSave) return;
    try {
      const result = await store.updateTask(task.id, task.listId, changes);
      if (!result) return;
      const next = formFromTask(result);
      setBase(next);
      setForm(next);
      setNote("Saved");
      setTimeout(() => setNote((n) => (n === "Saved" ? null : n)), 2000);
    } catch (e) {
      setNote(clickupErrorText(e));
    }
  };
  const handOver = async (target: string) => {
    setMenu(false);
    if (gathering) return;
    setGathering(true);
    try {
      await onHandOver(target, task);
    } catch (e) {
      setNote(clickupErrorText(e));
    } finally {
      setGathering(false);
    }
  };
  return (
    <aside className="clickup-panel" aria-label="Task">
      <header>
        <span className="clickup-muted">{listName}</span>
        <span className="clickup-actions">
          <CopyTaskButton store={store} task={task} />
          <button type="button" aria-label="Close task" onClick={onClose}>
            ×
          </button>
        </span>
      </header>
      {readOnly ? <p className="clickup-muted">You can view this list but not edit it.</p> : null}
      <TaskFormFields form={form} onChange={setForm} meta={meta} members={members} disabled={readOnly} />
      <div className="clickup-actions">
        <button type="button" className="clickup-primary" disabled={!canSave} onClick={() => void save()}>
          {saving ? "Saving…" : "Save changes"}
        </button>
        <button type="button" onClick={() => void openUrl(task.url)} disabled={!task.url}>
          Open in ClickUp
        </button>
        <span className="clickup-menu-anchor">
          <button type="button" aria-haspopup="menu" aria-expanded={menu !== false} onClick={() => setMenu((m) => (m ? false : "main"))} disabled={gathering}>
            {gathering ? "Gathering files…" : "Start session"}
          </button>
          {menu === "main" ? (
            <ul role="menu" className="clickup-menu">
              {agents.map((a, i) => (
                <li key={a.id} role="none">
                  {a.heading ? <div className="clickup-menu-heading">{a.heading}</div> : null}
                  <button type="button" role="menuitem" disabled={a.disabled} title={a.title} onClick={() => void handOver(a.id)}>
                    {a.label}
                  </button>
                  {i === 0 ? (
                    <button
                      type="button"
                      role="menuitem"
                      disabled={!chatChoices}
                      title={chatChoices ? "Sends the task to a chat; a chat that is replying gets it next" : "Link a project in ClickUp setup first"}
                      onClick={() => setMenu("chats")}
                    >
                      Continue in a session…
                    </button>
                  ) : null}
                </li>
              ))}
            </ul>
          ) : menu === "chats" && chatChoices ? (
            <ul role="menu" className="clickup-menu" aria-label={chatChoices.heading}>
              <li role="none">
                <button type="button" role="menuitem" className="clickup-menu-back" onClick={() => setMenu("main")}>
                  ‹ Back
                </button>
                <div className="clickup-menu-heading">{chatChoices.heading}</div>
              </li>
              {chatChoices.chats.length === 0 ? (
                <li role="none" className="clickup-muted">
                  No chats in this project yet
                </li>
              ) : (
                chatChoices.chats.map((c) => (
                  <li key={c.id} role="none">
                    <button type="button" role="menuitem" disabled={c.disabled} title={c.title} onClick={() => void handOver(c.id)}>
                      {c.label}
                    </button>
                  </li>
                ))
              )}
            </ul>
          ) : null}
        </span>
        {note ? <span role="status">{note}</span> : null}
      </div>
      <Details store={store} task={task} readOnly={readOnly} />
    </aside>
  );
}

interface PendingFile {
  id: string;
  name: string;
  mimeType: string;
  size: number;
  path: string | null;
  data: string | null;
  /** An object address of a pasted image, released with the panel. */
  preview?: string;
  status: "pending" | "done" | "failed";
}

const MAX_FILES = 10;
const MAX_FILE_BYTES = 26_214_400;

/** New files added in order to those listed: folders, files over 25 MB and any past the tenth are left out with a message. */
export function addFiles(listed: PendingFile[], added: ComposerAttachment[]): { files: PendingFile[]; message: string | null } {
  const files = [...listed];
  let message: string | null = null;
  for (const a of added) {
    if (a.mimeType === FOLDER_MIME) {
      message = "Folders can't be attached.";
      continue;
    }
    if ((a.size ?? 0) > MAX_FILE_BYTES) {
      message = "Files must be 25 MB or smaller.";
      continue;
    }
    if (files.length >= MAX_FILES) {
      message = "Up to 10 files per task.";
      break;
    }
    if (!a.path && !a.data) {
      message = "Couldn't read that file.";
      continue;
    }
    files.push({ id: a.id, name: a.name, mimeType: a.mimeType || "application/octet-stream", size: a.size ?? 0, path: a.path ?? null, data: a.path ? null : a.data ?? null, status: "pending", ...(a.previewUrl ? { preview: a.previewUrl } : {}) });
  }
  return { files, message };
}

export function NewTaskPanel({
  store,
  lists,
  firstList,
  onClose,
}: {
  store: ClickupStore;
  lists: { id: string; name: string }[];
  firstList: string;
  onClose(): void;
}) {
  const [listId, setListId] = useState(firstList);
  const [form, setForm] = useState<ClickupTaskForm>(emptyForm);
  const [files, setFiles] = useState<PendingFile[]>([]);
  const [phase, setPhase] = useState<"editing" | "creating" | "uploading" | "partial">("editing");
  const [progress, setProgress] = useState("");
  const [message, setMessage] = useState<string | null>(null);
  const [created, setCreated] = useState<ClickupTask | null>(null);
  const [meta, setMeta] = useState<{ meta: ClickupList | null; members: ClickupUser[] }>({ meta: null, members: [] });
  const readOnly = store.getSnapshot().readOnlyLists.includes(listId);
  useEffect(() => {
    let live = true;
    void store.loadMeta(listId).then((s) => {
      if (!live) return;
      setMeta({ meta: s.meta, members: s.members });
      const statuses = sortedStatuses(s.meta);
      setForm((f) => (statuses.length && !statuses.some((x) => x.status === f.status) ? { ...f, status: statuses[0].status } : f));
    });
    return () => {
      live = false;
    };
  }, [store, listId]);
  const filesRef = useRef(files);
  filesRef.current = files;
  const take = (added: ComposerAttachment[] | null) => {
    if (added === null) return setMessage("Couldn't read that file.");
    const next = addFiles(filesRef.current, added);
    setFiles(next.files);
    setMessage(next.message);
  };
  const attach = async () => take(await pickAttachments().catch(() => null));
  // Pasted files have no path: their bytes go to ClickUp as data; images keep a preview.
  const paste = async (pasted: File[]) => {
    const records: ComposerAttachment[] = [];
    for (const file of pasted) {
      const record = { id: crypto.randomUUID(), name: file.name || "pasted file", mimeType: file.type, kind: "file" as const, size: file.size };
      if (file.size > MAX_FILE_BYTES) {
        records.push(record);
        continue;
      }
      try {
        records.push({ ...record, data: encodeBase64(new Uint8Array(await file.arrayBuffer())), previewUrl: file.type.startsWith("image/") ? URL.createObjectURL(file) : undefined });
      } catch {
        records.push(record);
      }
    }
    take(records);
  };
  const gone = useRef(false);
  useEffect(() => {
    gone.current = false;
    return () => {
      gone.current = true;
      for (const f of filesRef.current) if (f.preview) URL.revokeObjectURL(f.preview);
    };
  }, []);
  const panelRef = useRef<HTMLElement>(null);
  const editing = phase === "editing";
  useEffect(() => {
    if (!editing) return;
    // Files dropped from the desktop onto the panel, with their paths.
    return subscribeNativeFileDrops((drop) => {
      const box = panelRef.current?.getBoundingClientRect();
      if (drop.type !== "drop" || !box || drop.x < box.left || drop.x > box.right || drop.y < box.top || drop.y > box.bottom) return;
      void attachmentsFromPaths(drop.paths).then(take, () => take(null));
    });
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [editing]);
  const upload = async (task: ClickupTask, all: PendingFile[]) => {
    setPhase("uploading");
    const result = [...all];
    for (let i = 0; i < result.length; i++) {
      // A closed panel starts no further upload.
      if (gone.current) return;
      if (result[i].status === "done") continue;
      setProgress(`Uploading ${i + 1} of ${result.length}…`);
      try {
        await store.client.uploadAttachment(task.id, { path: result[i].path, data: result[i].data, name: result[i].name, mimeType: result[i].mimeType });
        result[i] = { ...result[i], status: "done" };
      } catch (e) {
        result[i] = { ...result[i], status: "failed" };
        console.warn("Upload failed", clickupErrorText(e));
      }
      setFiles([...result]);
    }
    try {
      store.upsertTask(await store.client.task(task.id));
    } catch {
      // The created task stays as it was created.
    }
    const failed = result.filter((f) => f.status !== "done").length;
    if (failed === 0) return onClose();
    setPhase("partial");
    setMessage(`Task created. ${failed} of ${result.length} ${result.length === 1 ? "file" : "files"} didn't upload.`);
  };
  const create = async () => {
    setPhase("creating");
    setMessage(null);
    try {
      const task = await store.createTask(listId, taskCreateInput(form));
      setCreated(task);
      if (files.length === 0) return onClose();
      await upload(task, files);
    } catch (e) {
      setPhase("editing");
      setMessage(clickupErrorText(e));
    }
  };
  const busy = phase === "creating" || phase === "uploading";
  const canCreate = phase === "editing" && !readOnly && form.name.trim() !== "" && !dueBeforeStart(form);
  return (
    <aside
      className="clickup-panel"
      aria-label="New task"
      ref={panelRef}
      onPaste={(e) => {
        const pasted = filesFromDataTransfer(e.clipboardData);
        if (!editing || pasted.length === 0) return;
        e.preventDefault();
        void paste(pasted);
      }}
    >
      <header>
        <strong>New task</strong>
        <button type="button" aria-label="Close new task" disabled={busy} onClick={onClose}>
          ×
        </button>
      </header>
      <SearchableChoice label="List" searchLabel="Search lists" value={listId} options={lists.map((l) => ({ value: l.id, label: l.name }))} disabled={phase !== "editing"} onChange={setListId} />
      <TaskFormFields form={form} onChange={setForm} meta={meta.meta} members={meta.members} disabled={phase !== "editing"} />
      <div className="clickup-files">
        <span>Attachments</span>
        <button type="button" disabled={busy || phase === "partial"} onClick={() => void attach()}>
          Attach files
        </button>
        <ul>
          {files.map((f) => (
            <li key={f.id}>
              {f.preview ? <img className="clickup-file-preview" src={f.preview} alt="" /> : null}
              {f.name} {f.status === "done" ? "Uploaded" : f.status === "failed" ? "Didn't upload" : ""}
              {f.status !== "done" && phase === "editing" ? (
                <button type="button" aria-label={`Remove ${f.name}`} onClick={() => setFiles(files.filter((x) => x.id !== f.id))}>
                  ×
                </button>
              ) : null}
            </li>
          ))}
        </ul>
      </div>
      {message ? <p role="alert">{message}</p> : null}
      <div className="clickup-actions">
        {phase === "partial" && created ? (
          <>
            <button type="button" className="clickup-primary" onClick={() => void upload(created, files)}>
              Retry failed
            </button>
            <button type="button" onClick={onClose}>
              Close
            </button>
          </>
        ) : (
          <>
            <button type="button" className="clickup-primary" disabled={!canCreate} onClick={() => void create()}>
              {phase === "creating" ? "Creating…" : phase === "uploading" ? progress || "Uploading…" : "Create task"}
            </button>
            <button type="button" disabled={busy} onClick={onClose}>
              Cancel
            </button>
          </>
        )}
      </div>
    </aside>
  );
}
