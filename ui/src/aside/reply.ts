// One relayed chat's answer on its way back: parts pushed strictly in order,
// as stream chunks or as one completion, then the end.

import { asideChunk, asideCompletion } from "./chat";

export interface AsideReplyLink {
  push(id: string, data: string): Promise<unknown>;
  finish(id: string): Promise<unknown>;
}

export class AsideReply {
  private chain: Promise<unknown> = Promise.resolve();
  private started = false;
  private whole = "";
  gone = false;

  constructor(
    readonly id: string,
    readonly stream: boolean,
    readonly model: string,
    private readonly link: AsideReplyLink,
    private readonly onGone: () => void,
  ) {}

  private push(data: string): void {
    this.chain = this.chain.then(async () => {
      if (this.gone) return;
      try {
        await this.link.push(this.id, data);
      } catch (error) {
        if (this.gone) return;
        this.gone = true;
        const text = error instanceof Error ? error.message : String(error);
        if (text !== "gone") console.warn("[aside-link] push failed:", text);
        this.onGone();
      }
    });
  }

  say(text: string, reasoning = ""): void {
    if (!this.stream) {
      this.whole += text;
      return;
    }
    if (!this.started) {
      this.started = true;
      this.push(asideChunk(this.id, this.model, { role: "assistant", content: "" }));
    }
    if (reasoning) this.push(asideChunk(this.id, this.model, { reasoning_content: reasoning }));
    if (text) this.push(asideChunk(this.id, this.model, { content: text }));
  }

  finish(): Promise<unknown> {
    if (this.stream) this.push(asideChunk(this.id, this.model, {}, "stop"));
    else this.push(asideCompletion(this.id, this.model, this.whole));
    this.chain = this.chain.then(async () => {
      if (this.gone) return;
      await this.link.finish(this.id).catch(() => undefined);
    });
    return this.chain;
  }
}
