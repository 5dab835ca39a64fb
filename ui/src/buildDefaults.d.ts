/** Whether whole-window glass is on when the preference was never set (fixed at build time). */
declare const __BODY_GLASS_DEFAULT__: boolean;
/** The address of the releases page (fixed at build time; empty unless the build sets it). */
declare const __RELEASES_PAGE__: string;
/** The program's own GitHub repository, "owner/name" (fixed at build time; empty unless the build sets it). */
declare const __OWN_GITHUB_REPOSITORY__: string;
/** The public GitHub host (fixed at build time). */
declare const __GITHUB_HOST__: string;
/** The GitHub CLI's web site (fixed at build time). */
declare const __GH_INSTALL_PAGE__: string;
/** The web hosts of Claude's and Codex's cloud task pages (fixed at build time). */
declare const __CLAUDE_WEB_HOST__: string;
declare const __CODEX_WEB_HOST__: string;
/** The phone companion app's package identifier (fixed at build time). */
declare const __PHONE_COMPANION_PACKAGE__: string;
