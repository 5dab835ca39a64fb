/** Whether whole-window glass is on when the preference was never set (fixed at build time). */
declare const __BODY_GLASS_DEFAULT__: boolean;
