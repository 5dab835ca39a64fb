import "../styles/app.css";
import { WorkspaceRoot } from "./views/WorkspaceRoot";
import type { BootData } from "./boot";
import { WebviewRecoveryNotice } from "../shell";
import { QuickComposerPage } from "../quickComposer";
import { ShareBarPage } from "../shareBar";
export type PageName = "main" | "quickComposer" | "shareBar" | "orvoChat";

export function App({ page, boot, installedUpdate }: { page: PageName; boot?: BootData; installedUpdate?: string | null }) {
  return (
    <div data-page={page} className="h-full w-full">
      {page === "main" && boot && <WorkspaceRoot boot={boot} installedUpdate={installedUpdate} />}
      {page === "main" && <WebviewRecoveryNotice />}
      {page === "quickComposer" && <QuickComposerPage />}
      {page === "shareBar" && <ShareBarPage />}
    </div>
  );
}
