// The shapes the work-item commands of GitHub and the trackers answer in (the shared work-item records).

export interface TrackerPerson {
  login: string;
  avatarUrl: string;
}
export interface TrackerItem {
  provider?: string;
  kind: string;
  id?: string;
  identifier?: string;
  number: number;
  title: string;
  url: string;
  state: string;
  updatedAt: string;
  labels: { name: string; color: string }[];
  assignees: TrackerPerson[];
  draft: boolean;
  repo: string;
  [more: string]: unknown;
}
export interface TrackerComment {
  id: string;
  kind: string;
  author: string;
  authorAvatarUrl: string;
  body: string;
  createdAt: string;
  url: string;
  replies: TrackerComment[];
  [more: string]: unknown;
}
export interface TrackerThread {
  comments: TrackerComment[];
  truncated: boolean;
  reviewDecision: string;
  baseRefName: string;
  headRefName: string;
}
export interface TrackerDetails {
  body: string;
  author: string;
  authorAvatarUrl: string;
  [more: string]: unknown;
}
export interface TrackerDiff {
  additions: number;
  deletions: number;
  files: { path: string; additions: number; deletions: number }[];
  patch: string;
  truncated: boolean;
}
