import "../styles/app.css";
import { WebviewRecoveryNotice } from "./WebviewRecoveryNotice";
export type PageName = "main" | "quickComposer" | "shareBar" | "orvoChat";

export function App({ page }: { page: PageName }) {
  return (
    <div data-page={page} className="h-full w-full">
      {page === "main" && <WebviewRecoveryNotice />}
    </div>
  );
}
