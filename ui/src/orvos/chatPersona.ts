// An orvo's part of its chat: the persona it speaks as, its transcript paged
// from its own store, the sessions its turns started and the opener of its
// artifact cards, registered with the chat at start.

import type { ChatPersonaContribution } from "../chat";
import { artifactOpener, subscribeArtifactOpener } from "./documents";
import { useOrvoTranscriptPaging } from "./paging";
import { findOrvoBySession, isOrvoSession, orvoDisplayName, orvoProfile } from "./roster";
import { orvoStartedSessionsOf, placeOrvoStartedSessions } from "./startedSessions";
import { useOrvoRoster } from "./state";

export const orvoChatPersona: ChatPersonaContribution = {
  usePersona(sessionId) {
    useOrvoRoster();
    const orvo = isOrvoSession(sessionId) ? findOrvoBySession(sessionId) : undefined;
    if (!orvo) return undefined;
    const profile = orvoProfile(orvo);
    return { id: orvo.id, name: orvoDisplayName(orvo), mascot: { name: profile.mascot, color: profile.color } };
  },
  useTranscriptPaging: useOrvoTranscriptPaging,
  startedSessionsOf: (blocks) => orvoStartedSessionsOf(blocks),
  placeStartedSessions: placeOrvoStartedSessions,
  subscribeArtifactOpener,
  artifactOpener,
};
