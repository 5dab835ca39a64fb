// The Focus header's ways to add a chat: "New", a menu that starts one in
// any project, continues one or imports one, and the "+n more" list of the
// chats that do not fit on screen.

import { useMemo, useRef, useState, type KeyboardEvent } from "react";
import { ArrowDownCircle, ArrowLeft, ChevronDown, MessageMultiple, Plus } from "../lib/icons";
import { projectName } from "../lib/paths";
import { primaryModText } from "../lib/platform";
import { Popover } from "../lib/popover";
import { ChatPicker, ProjectChatsPicker, projectItems, type PickerItem } from "../pickers";

export interface AddChatMenuProps {
  recentProjects: readonly string[];
  continueItems: readonly PickerItem[];
  inGrid: readonly string[];
  onNewChat(): void;
  onStartNew(path: string): void;
  onOpenChat(id: string): void;
  onImport?(): void;
}

type Step = { at: "menu" } | { at: "start" } | { at: "continue" } | { at: "projects" } | { at: "project"; cwd: string };

const CHOICES = [
  { id: "start", label: "Start new", description: "A new chat in any project", Icon: Plus },
  { id: "continue", label: "Continue", description: "A chat that is done, waiting or drafted", Icon: MessageMultiple },
  { id: "import", label: "Import", description: "Resume a conversation from a provider's CLI", Icon: ArrowDownCircle },
] as const;

/** The three ways to add a chat, as a menu or as the empty state's cards. */
export function AddChatChoices(p: { onChoose(id: "start" | "continue" | "import"): void; canImport: boolean; cards?: boolean; chosen?: string | null }) {
  const list = useRef<HTMLDivElement>(null);
  const onKeyDown = (e: KeyboardEvent) => {
    const items = [...(list.current?.querySelectorAll<HTMLButtonElement>("[data-add-choice]:not(:disabled)") ?? [])];
    const at = items.indexOf(document.activeElement as HTMLButtonElement);
    const to = e.key === "ArrowDown" || e.key === "ArrowRight" ? at + 1 : e.key === "ArrowUp" || e.key === "ArrowLeft" ? at - 1 : e.key === "Home" ? 0 : e.key === "End" ? items.length - 1 : null;
    if (to === null || !items.length) return;
    e.preventDefault();
    items[(to + items.length) % items.length].focus();
  };
  return (
    <div ref={list} role="menu" aria-label="Add a chat" className={p.cards ? "focus-choice-cards" : "menu-list"} onKeyDown={onKeyDown}>
      {CHOICES.map(({ id, label, description, Icon }) => (
        <button
          key={id}
          type="button"
          role="menuitem"
          data-add-choice={id}
          className={p.cards ? "focus-choice-card" : "menu-item focus-add-choice"}
          aria-expanded={p.cards && id !== "import" ? p.chosen === id : undefined}
          disabled={id === "import" && !p.canImport}
          onClick={() => p.onChoose(id)}
        >
          <Icon size={p.cards ? 18 : 14} />
          <span className="focus-add-choice-text">
            <span className="focus-add-choice-label">{label}</span>
            <span className="focus-add-choice-description">{description}</span>
          </span>
        </button>
      ))}
    </div>
  );
}

/** The pickers behind "Start new" and "Continue", with the steps to another project's chats. */
export function AddChatPicker(p: AddChatMenuProps & { step: Exclude<Step, { at: "menu" }>; onStep(step: Step): void; onDone(): void }) {
  const projects = useMemo(() => projectItems(p.recentProjects), [p.recentProjects]);
  const pick = (run: () => void) => {
    p.onDone();
    run();
  };
  const back = (to: Step) => (
    <button type="button" className="focus-picker-back" aria-label="Back" title="Back" onClick={() => p.onStep(to)}>
      <ArrowLeft size={13} />
    </button>
  );
  switch (p.step.at) {
    case "start":
      return (
        <div className="focus-picker" aria-label="Start new in a project">
          <div className="menu-heading">Start new in a project</div>
          <ChatPicker items={projects} label="Projects" placeholder="Search projects" emptyLabel="No projects" onPick={(cwd) => pick(() => p.onStartNew(cwd))} />
        </div>
      );
    case "continue":
      return (
        <div className="focus-picker" aria-label="Continue a chat">
          <div className="menu-heading">Continue a chat</div>
          <ChatPicker
            items={p.continueItems}
            label="Chats"
            placeholder="Search chats"
            emptyLabel="No chats to continue"
            groupDividers
            onPick={(id) => pick(() => p.onOpenChat(id))}
            actions={
              <button type="button" className="menu-item focus-picker-footer" onClick={() => p.onStep({ at: "projects" })}>
                Continue a chat in another project…
              </button>
            }
          />
        </div>
      );
    case "projects":
      return (
        <div className="focus-picker" aria-label="Continue a chat in…">
          <div className="menu-heading focus-picker-heading">
            {back({ at: "continue" })}
            Continue a chat in…
          </div>
          <ChatPicker items={projects} label="Projects" placeholder="Search projects" emptyLabel="No projects" onPick={(cwd) => p.onStep({ at: "project", cwd })} />
        </div>
      );
    case "project":
      return (
        <div className="focus-picker" aria-label={`Chats in ${projectName(p.step.cwd)}`}>
          <div className="menu-heading focus-picker-heading">
            {back({ at: "projects" })}
            Chats in {projectName(p.step.cwd)}
          </div>
          <ProjectChatsPicker cwd={p.step.cwd} exclude={p.inGrid} onPick={(id) => pick(() => p.onOpenChat(id))} />
        </div>
      );
  }
}

/** "New" with a chevron that opens the "Add a chat" menu. */
export function AddChatButton(p: AddChatMenuProps) {
  const chevron = useRef<HTMLButtonElement>(null);
  const [step, setStep] = useState<Step | null>(null);
  const close = (refocus: boolean) => {
    setStep(null);
    if (refocus) chevron.current?.focus();
  };
  return (
    <span className="focus-add-chat">
      <button type="button" className="focus-header-new" title={`New chat (${primaryModText}T)`} onClick={p.onNewChat}>
        <Plus size={14} /> New
      </button>
      <button
        ref={chevron}
        type="button"
        className="focus-header-chevron"
        aria-label="More ways to add a chat"
        title="Start new, Continue or Import"
        aria-haspopup="menu"
        aria-expanded={step !== null}
        data-open={step !== null || undefined}
        onClick={() => setStep(step ? null : { at: "menu" })}
      >
        <ChevronDown size={13} />
      </button>
      {step && (
        <Popover
          anchor={chevron}
          side="bottom"
          align="start"
          width={step.at === "menu" ? 264 : 320}
          maxHeight={380}
          autoFocus={step.at === "menu"}
          onDismiss={(reason) => close(reason === "escape")}
          className="focus-add-popover"
        >
          {step.at === "menu" ? (
            <AddChatChoices
              canImport={!!p.onImport}
              onChoose={(id) => {
                if (id === "import") {
                  close(false);
                  p.onImport?.();
                } else setStep({ at: id });
              }}
            />
          ) : (
            <AddChatPicker {...p} step={step} onStep={setStep} onDone={() => close(false)} />
          )}
        </Popover>
      )}
    </span>
  );
}

/** "+{n} more": the chats in Focus that have no room on screen. */
export function MoreChatsButton(p: { items: readonly PickerItem[]; onPick(id: string): void }) {
  const button = useRef<HTMLButtonElement>(null);
  const [open, setOpen] = useState(false);
  const n = p.items.length;
  return (
    <>
      <button ref={button} type="button" className="focus-header-more" aria-label={`${n} more chats`} title="Chats that do not fit on screen" aria-expanded={open} onClick={() => setOpen(!open)}>
        +{n} more
      </button>
      {open && (
        <Popover anchor={button} side="bottom" align="start" width={320} maxHeight={380} onDismiss={() => setOpen(false)} aria-label="More chats">
          <ChatPicker
            items={p.items}
            label="More chats"
            placeholder="Search chats"
            emptyLabel="No matching chats"
            onPick={(id) => {
              setOpen(false);
              p.onPick(id);
            }}
          />
        </Popover>
      )}
    </>
  );
}
