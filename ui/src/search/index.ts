// The project search views: the search view ("Search everything..."), the
// "Search in files" panel and the alert of a failed file action. The
// workspace's open-view action mounts `SearchView`; the explorer mounts
// `ProjectFileSearch`.

export { SearchView, type SearchViewProps, type OpenFileOptions } from "./SearchView";
export { ProjectFileSearch, type ProjectFileSearchProps } from "./ProjectFileSearch";
export { FileActionErrorToast } from "./FileActionErrorToast";
export { SCOPES, SCOPE_LIMITS, recencyBonus, type Hit, type HistoryItem, type KnownProject, type OpenSession, type Scope } from "./hits";
export { SEARCH_DELAY_MS, type SearchServices } from "./searchViewState";
