/** Whether whole-window glass is on when the preference was never set (fixed at build time). */
declare const __BODY_GLASS_DEFAULT__: boolean;
/** The address of the releases page (fixed at build time; empty unless the build sets it). */
declare const __RELEASES_PAGE__: string;
