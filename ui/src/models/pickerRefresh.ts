// What a picker does when it opens or shows a harness: the shared
// availability check, then the catalogue probes of the harnesses it shows.
// Replaceable, so a window whose catalogues come from elsewhere can answer.

import { refreshHarnessCatalogs } from "../harness/client";
import { probeAgentTools } from "./availability";

type Refresh = (harnesses: string[]) => Promise<void>;

const defaultRefresh: Refresh = async (harnesses) => {
  await probeAgentTools();
  await refreshHarnessCatalogs(harnesses);
};

let refresh: Refresh = defaultRefresh;

export function setPickerRefresh(next: Refresh | null): void {
  refresh = next ?? defaultRefresh;
}

export function pickerRegistryRefresh(harnesses: string[]): Promise<void> {
  return refresh(harnesses).catch((error) => console.warn("[orvex] picker refresh", error));
}
