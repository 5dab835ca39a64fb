// The page of the quick composer window and of its git popup window.
import { useEffect } from "react";
import { applyStoredAppearance } from "./composerBridge";
import { QuickComposer } from "./QuickComposer";
import { QuickGitPopup } from "./QuickGitPopup";

export function QuickComposerPage() {
  const popup = new URLSearchParams(window.location.search).get("popup") === "git";
  useEffect(() => applyStoredAppearance(), []);
  return <div className="h-full w-full bg-transparent">{popup ? <QuickGitPopup /> : <QuickComposer />}</div>;
}
