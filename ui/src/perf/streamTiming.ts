// How long streamed answer text takes to reach the screen, for diagnostics:
// with the local-storage key "orvex.measureStreaming" set to "1", each text
// delta's arrival is noted, then the batch that applied it, the render that
// committed it, the reveal that showed it and the frame that presented it;
// the whole span is one performance measure "orvex:stream-visible".

export const MEASURE_STREAMING_KEY = "orvex.measureStreaming";
export const STREAM_VISIBLE_MEASURE = "orvex:stream-visible";
/** Deltas one answer (or one session before its answer renders) keeps waiting; older ones are dropped. */
export const MAX_WAITING_DELTAS = 64;
/** The measures are cleared once this many have accumulated. */
export const MAX_STREAM_MEASURES = 300;

interface Delta {
  arrived: number;
  applied?: number;
  committed?: number;
  end?: number;
}

const arriving = new Map<string, Delta[]>();
let measureCount = 0;

const now = () => performance.now();

export function streamMeasuringOn(): boolean {
  try {
    return typeof localStorage !== "undefined" && localStorage.getItem(MEASURE_STREAMING_KEY) === "1";
  } catch {
    return false;
  }
}

const keep = (list: Delta[], delta: Delta) => {
  list.push(delta);
  if (list.length > MAX_WAITING_DELTAS) list.splice(0, list.length - MAX_WAITING_DELTAS);
};

/** A text delta of the session's answer arrived from its agent. */
export function noteStreamArrival(sessionId: string): void {
  if (!streamMeasuringOn()) return;
  const list = arriving.get(sessionId) ?? [];
  keep(list, { arrived: now() });
  arriving.set(sessionId, list);
}

/** The waiting events of these sessions were applied to their transcripts. */
export function noteStreamApplied(sessionIds: Iterable<string>): void {
  if (!arriving.size) return;
  const at = now();
  for (const id of sessionIds) for (const d of arriving.get(id) ?? []) d.applied ??= at;
}

/** The latency record of one streaming answer, told when its text renders and when its reveal covers it. */
export interface StreamMeasurement {
  /** The answer's text of this length was committed to the page. */
  commit(length: number): void;
  /** The revealed text now reaches this length. */
  reveal(length: number): void;
}

function record(d: Delta, revealed: number, presented: number): void {
  if (typeof performance.measure !== "function") return;
  if (measureCount >= MAX_STREAM_MEASURES) {
    performance.clearMeasures?.(STREAM_VISIBLE_MEASURE);
    measureCount = 0;
  }
  const applied = d.applied ?? d.committed!;
  performance.measure(STREAM_VISIBLE_MEASURE, {
    start: d.arrived,
    end: presented,
    detail: { queueMs: applied - d.arrived, commitMs: d.committed! - applied, revealMs: revealed - d.committed!, presentMs: presented - revealed },
  });
  measureCount += 1;
}

export function createStreamMeasurement(sessionId: string): StreamMeasurement {
  const waiting: Delta[] = [];
  return {
    commit(length) {
      const list = arriving.get(sessionId);
      if (!list?.length) return;
      const at = now();
      const taken = list.filter((d) => d.applied !== undefined);
      arriving.set(sessionId, list.filter((d) => d.applied === undefined));
      for (const d of taken) keep(waiting, { ...d, committed: at, end: length });
    },
    reveal(length) {
      if (!waiting.length) return;
      const shown = waiting.filter((d) => d.end! <= length);
      if (!shown.length) return;
      waiting.splice(0, waiting.length, ...waiting.filter((d) => d.end! > length));
      const revealed = now();
      const present = () => {
        const presented = now();
        for (const d of shown) record(d, revealed, presented);
      };
      if (typeof requestAnimationFrame === "function") requestAnimationFrame(present);
      else present();
    },
  };
}
