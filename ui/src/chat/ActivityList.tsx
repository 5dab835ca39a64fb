// A turn's work in the order it happened, for the side panel beside an
// orvo's chat: its answers as markdown, and each run of steps between them
// as the phase rows on a rail with a dot per step.

import type { TranscriptBlock } from "../transcript/reducer";
import { BlockView } from "./BlockView";
import { MarkdownView } from "./markdown/MarkdownView";
import { StepView } from "./PhaseList";
import type { ToolActions } from "./toolViews";
import { orvoVisibleBlocks } from "./orvoWork";

type Block = TranscriptBlock;

type Entry = { prose: Block } | { steps: Block[] };

/** The entries of the list: answers alone, the other blocks in runs. */
export function activityEntries(blocks: readonly Block[]): Entry[] {
  const out: Entry[] = [];
  for (const b of orvoVisibleBlocks(blocks)) {
    if (b.role === "assistant") {
      out.push({ prose: b });
      continue;
    }
    const last = out[out.length - 1];
    if (last && "steps" in last) last.steps.push(b);
    else out.push({ steps: [b] });
  }
  return out;
}

const OWN_VIEW = new Set(["plan", "tasks", "image"]);

export interface ActivityListProps extends ToolActions {
  blocks: readonly Block[];
}

export function ActivityList({ blocks, ...actions }: ActivityListProps) {
  const entries = activityEntries(blocks);
  return (
    <section aria-label="Activity in chronological order" className="flex flex-col gap-3 text-[13px]" data-orvo-activity>
      {entries.map((e) =>
        "prose" in e ? (
          <div key={e.prose.id} className="orvo-activity-prose" data-orvo-activity-block={e.prose.id}>
            <MarkdownView text={e.prose.text ?? ""} streaming={!!e.prose.streaming} className="orvo-run-report" cwd={actions.cwd} onOpenFile={actions.onOpenFile} linkPreviews localMedia={false} />
          </div>
        ) : (
          <ol key={e.steps[0].id} className="orvo-activity-steps relative flex flex-col gap-0.5 border-l border-edge pl-3">
            {e.steps.map((b) => (
              <li key={b.id} className="relative min-w-0" data-orvo-activity-block={b.id}>
                <span aria-hidden className="absolute -left-[15.5px] top-[9px] size-[6px] rounded-full bg-current opacity-40" />
                {OWN_VIEW.has(b.role) ? <BlockView block={b} cwd={actions.cwd} onOpenFile={actions.onOpenFile} /> : <StepView block={b} {...actions} />}
              </li>
            ))}
          </ol>
        ),
      )}
    </section>
  );
}
