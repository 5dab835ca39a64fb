// Opening addresses in the system's handler and revealing files in the file manager.

import { call } from "../bridgeCall";

export function openUrl(url: string, openWith?: string): Promise<void> {
  const args: Record<string, unknown> = { url };
  if (openWith) args.with = openWith;
  return call<void>("plugin:opener|open_url", args);
}

export function revealItemInDir(paths: string | readonly string[]): Promise<void> {
  return call<void>("plugin:opener|reveal_item_in_dir", { paths: typeof paths === "string" ? [paths] : [...paths] });
}
