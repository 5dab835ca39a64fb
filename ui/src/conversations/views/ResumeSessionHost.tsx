// The window's "Resume session" dialog, shown while it is opened.
import { useMemo } from "react";
import { recentProjects } from "../../projects";
import type { ProviderConversation } from "../../providerSessions";
import { useProviderAccountsVersion } from "../../usage";
import { accountsOf, closeResumeSession, useOfferedProviders, useResumeSessionOpen } from "../offered";
import { conversationActions } from "../resume";
import { ResumeSessionDialog } from "./ResumeSessionDialog";

export function ResumeSessionHost({ openConversation }: { openConversation(row: ProviderConversation): Promise<void> }) {
  const open = useResumeSessionOpen();
  const providers = useOfferedProviders();
  useProviderAccountsVersion();
  const actions = useMemo(() => conversationActions({ open: openConversation }), [openConversation]);
  if (!open) return null;
  return <ResumeSessionDialog providers={providers} accountsOf={accountsOf} recentProjects={recentProjects().map((e) => e.path)} actions={actions} onClose={closeResumeSession} />;
}
