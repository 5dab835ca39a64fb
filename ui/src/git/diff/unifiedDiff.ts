// The page's side of the unified-diff worker: one job at a time, waiting jobs
// ordered by priority then age, an aborted waiting job dropped, an aborted
// running job ending the worker, and a crashed worker failing every job.

import { computeUnifiedDiff, type UnifiedDiffResult } from "./lineDiff";

export const DIFF_CANCELLED = "Diff cancelled";
export const DIFF_CRASHED = "Could not prepare the diff";

export type DiffWorkerFactory = () => Worker;

interface Job {
  id: number;
  original: string;
  current: string;
  priority: number;
  resolve(result: UnifiedDiffResult): void;
  reject(error: Error): void;
  signal?: AbortSignal;
  onAbort?: () => void;
}

function cancelled(): Error {
  const error = new Error(DIFF_CANCELLED);
  error.name = "AbortError";
  return error;
}

const defaultFactory: DiffWorkerFactory = () => new Worker(new URL("./unifiedDiff.worker.ts", import.meta.url), { type: "module" });

export class UnifiedDiffQueue {
  private waiting: Job[] = [];
  private running: Job | null = null;
  private worker: Worker | null = null;
  private nextId = 1;

  constructor(private factory: DiffWorkerFactory | null = typeof Worker === "undefined" ? null : defaultFactory) {}

  request(original: string, current: string, signal?: AbortSignal, priority = 1): Promise<UnifiedDiffResult> {
    if (signal?.aborted) return Promise.reject(cancelled());
    // Without worker support the diff runs here.
    if (!this.factory) return Promise.resolve().then(() => computeUnifiedDiff(original, current));
    return new Promise((resolve, reject) => {
      const job: Job = { id: this.nextId++, original, current, priority, resolve, reject, signal };
      if (signal) {
        job.onAbort = () => this.abort(job);
        signal.addEventListener("abort", job.onAbort, { once: true });
      }
      this.waiting.push(job);
      this.pump();
    });
  }

  private settle(job: Job): void {
    if (job.signal && job.onAbort) job.signal.removeEventListener("abort", job.onAbort);
  }

  private abort(job: Job): void {
    const at = this.waiting.indexOf(job);
    if (at >= 0) this.waiting.splice(at, 1);
    else if (this.running === job) {
      this.worker?.terminate();
      this.worker = null;
      this.running = null;
    } else return;
    this.settle(job);
    job.reject(cancelled());
    this.pump();
  }

  private pump(): void {
    if (this.running || this.waiting.length === 0 || !this.factory) return;
    let best = 0;
    for (let i = 1; i < this.waiting.length; i++) if (this.waiting[i].priority < this.waiting[best].priority) best = i;
    const job = this.waiting.splice(best, 1)[0];
    try {
      if (!this.worker) {
        const w = this.factory();
        w.onmessage = (e: MessageEvent) => this.answer(w, e.data);
        w.onerror = (e: Event) => {
          e.preventDefault?.();
          this.crash(w);
        };
        this.worker = w;
      }
      this.running = job;
      this.worker.postMessage({ id: job.id, original: job.original, current: job.current });
    } catch {
      this.running = job;
      this.crash(this.worker);
    }
  }

  private answer(from: Worker, data: { id: number; result?: UnifiedDiffResult; error?: string }): void {
    const job = this.running;
    if (from !== this.worker || !job || data.id !== job.id) return;
    this.running = null;
    this.settle(job);
    if (data.result) job.resolve(data.result);
    else job.reject(new Error(data.error ?? DIFF_CRASHED));
    this.pump();
  }

  private crash(from: Worker | null): void {
    if (from !== this.worker) return;
    this.worker?.terminate();
    this.worker = null;
    const failed = [...(this.running ? [this.running] : []), ...this.waiting];
    this.running = null;
    this.waiting = [];
    for (const job of failed) {
      this.settle(job);
      job.reject(new Error(DIFF_CRASHED));
    }
  }
}

let shared: UnifiedDiffQueue | null = null;

/** The diff of two texts, computed in the page's diff worker. */
export function requestUnifiedDiff(original: string, current: string, signal?: AbortSignal, priority = 1): Promise<UnifiedDiffResult> {
  return (shared ??= new UnifiedDiffQueue()).request(original, current, signal, priority);
}
