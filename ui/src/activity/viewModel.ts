// The window's one Activity view state: its memory outlives closing and
// reopening the view for the life of the window.

import { createActivityViewState, type ActivityViewModel } from "./viewState";

let model: ActivityViewModel | null = null;

export function activityViewModel(): ActivityViewModel {
  model ??= createActivityViewState();
  return model;
}
