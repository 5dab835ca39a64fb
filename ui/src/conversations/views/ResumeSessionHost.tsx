// The window's "Resume session" dialog, shown while it is opened.
import { useMemo } from "react";
import { recentProjects } from "../../projects";
import type { ProviderConversation } from "../../providerSessions";
import { useProviderAccountsVersion } from "../../usage";
import { accountsOf, closeResumeSession, useOfferedProviders, useResumeSessionOpen } from "../offered";
import { remoteControlBadge, type LiveChat } from "../remoteControl";
import { conversationActions } from "../resume";
import { ResumeSessionDialog } from "./ResumeSessionDialog";

export interface ResumeSessionHostProps {
  openConversation(row: ProviderConversation): Promise<void>;
  /** The window's live chats: a row's badge is its chat's Remote Control state. */
  liveChats?: readonly LiveChat[];
  activeSessionId?: string;
}

export function ResumeSessionHost({ openConversation, liveChats = [], activeSessionId }: ResumeSessionHostProps) {
  const open = useResumeSessionOpen();
  const providers = useOfferedProviders();
  useProviderAccountsVersion();
  const actions = useMemo(() => conversationActions({ open: openConversation }), [openConversation]);
  if (!open) return null;
  return (
    <ResumeSessionDialog
      providers={providers}
      accountsOf={accountsOf}
      recentProjects={recentProjects().map((e) => e.path)}
      actions={actions}
      onClose={closeResumeSession}
      activeSessionId={activeSessionId}
      badgeOf={(row) => remoteControlBadge(row, liveChats)}
    />
  );
}
