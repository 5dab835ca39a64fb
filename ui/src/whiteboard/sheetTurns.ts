// What a sheet's chat tells its agent with every turn: the sheet it belongs
// to and how to read and draw it through the app client. The turn asks for
// the app client, which in this chat answers only for this sheet.

import { appCommandLine, type TurnSection } from "../turns";
import type { Session } from "../workspace";
import { sheetChatStore } from "./sheetChats";

/** The block a sheet chat's turn carries, with `cmd` the app command line. */
export function sheetChatBlock(sheetId: string, cmd: string): string {
  return [
    "<orvex_whiteboard_sheet>",
    `This chat belongs to one Whiteboard sheet, the sheet with id ${sheetId}. Before you change the drawing, look at it with \`${cmd} whiteboard.read\`. ` +
      `Draw with \`${cmd} whiteboard.draw\` and an \`ops\` object, leaving out sheetId: this chat always draws on its own sheet. ` +
      "Update or remove elements by their id instead of drawing them again. Give shapes ids and join them with arrows by id; leave about 60 pixels between shapes and make a normal box about 180 × 70. " +
      "Add at most 60 new elements per call and draw bigger drawings over several calls. Only the whiteboard app actions work in this chat. " +
      "Read attached files and images yourself. Reply briefly and do not repeat the element JSON.",
    "</orvex_whiteboard_sheet>",
  ].join("\n");
}

/** The sheet block for a session that is a sheet's chat, else nothing. */
export async function sheetChatSection(session: Pick<Session, "id">, commandLine: () => Promise<string> = appCommandLine): Promise<TurnSection | null> {
  const sheetId = sheetChatStore.sheetOf(session.id);
  if (!sheetId) return null;
  return { text: sheetChatBlock(sheetId, await commandLine()), appAccess: true };
}
