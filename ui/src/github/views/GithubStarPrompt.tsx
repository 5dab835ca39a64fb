// The slim "Star on GitHub" button at the foot of the sidebar, above
// Settings: drawn only while GitHub says the program's repository is not
// starred and the user has not dismissed it.

import { useEffect, useState } from "react";
import { LoaderCircle, Star, X } from "../../lib/icons";
import { dismissGithubStarPrompt, refreshGithubStarPrompt, starOwnRepository, starPromptState, subscribeStarPrompt } from "../starPrompt";
import "../github.css";

export function GithubStarPrompt() {
  const [state, setState] = useState(starPromptState);
  useEffect(() => {
    const unsubscribe = subscribeStarPrompt(setState);
    setState(starPromptState());
    void refreshGithubStarPrompt();
    const onFocus = () => void refreshGithubStarPrompt(true);
    window.addEventListener("focus", onFocus);
    return () => {
      unsubscribe();
      window.removeEventListener("focus", onFocus);
    };
  }, []);
  if (state !== "visible" && state !== "starring") return null;
  const starring = state === "starring";
  return (
    <div className="github-star-prompt" data-github-star-prompt="">
      <button
        type="button"
        className="github-star-button"
        aria-label="Star Orvex on GitHub"
        aria-busy={starring || undefined}
        disabled={starring}
        onClick={() => void starOwnRepository()}
      >
        {starring ? <LoaderCircle size={14} className="animate-spin" aria-hidden /> : <Star size={14} fill="currentColor" aria-hidden />}
        <span>{starring ? "Starring…" : "Star on GitHub"}</span>
      </button>
      <button type="button" className="github-star-dismiss" title="Don't show again" aria-label="Dismiss GitHub star prompt" onClick={dismissGithubStarPrompt}>
        <X size={12} aria-hidden />
      </button>
    </div>
  );
}
