// The usage store: readings of every provider account, their parsers and
// labels, the agent tools' sign-in, and the phone's usage requests.
export * from "./snapshot";
export { antigravityGroupFor, parseAntigravityCredits, parseAntigravityUsage } from "./antigravityReport";
export { CODEX_USAGE_SESSION, codexProbe, consumeCodexReset, rememberedDevinIdentity, type CodexResetOutcome, type DevinIdentity } from "./fetchers";
export * from "./store";
export { meterSummary, phoneAccountsUsage, phoneUsageAll, showRemainingUsage, type PhoneMeter, type PhoneMeterSummary } from "./phone";
export * from "./limit";
export * from "./context";
export * from "./meters";
export { UsageLimitNotice, type UsageLimitNoticeProps, type LimitAccount } from "./views/UsageLimitNotice";
export * from "./accounts";
export { createSignIn, providerSignIn, SIGN_IN_COMMANDS, signInChildId, signInErrorText } from "./signIn";
export { addProviderAccount, deleteProviderAccount, reconnectProviderAccount } from "./accountActions";
export { fetchPiUsage, piReading, piUsageProvider, PI_PROVIDERS, type PiProvider } from "./piMeter";
export { ChatFooter, registerFooterStart, type ChatFooterSession } from "./views/ChatFooter";
export { UsageFooter, PiMeter, OPEN_PROVIDER_SETTINGS_EVENT, visibleEntryCount } from "./views/UsageFooter";
export { UsageControl, type UsageControlProps } from "./views/UsageControl";
export { SignInCard, AuthenticationDialog } from "./views/SignInCard";
export { CompactLimits, IdentityLine, MaskedEmail, ProviderMark, RefreshAllButton, StatusDot, usePreferenceValue } from "./views/meterParts";
export { installLimitResets } from "./limitReset";
