// The settings feature's own pages, and the Prompts page of the saved
// prompts (a service below the settings), registered when the settings
// module loads.

import { registerSettingsPage } from "../registry";
import { AppearancePage } from "./AppearancePage";
import { ChatPage } from "./ChatPage";
import { ConnectionsPage } from "./ConnectionsPage";
import { GeneralPage } from "./GeneralPage";
import { KeybindingsPage } from "./KeybindingsPage";
import { PromptsSettingsPage } from "../../prompts";

registerSettingsPage("general", { component: GeneralPage });
registerSettingsPage("chat", { component: ChatPage });
registerSettingsPage("appearance", { component: AppearancePage });
registerSettingsPage("keybindings", { component: KeybindingsPage });
registerSettingsPage("prompts", { component: PromptsSettingsPage, ownHeader: true });
registerSettingsPage("connections", { component: ConnectionsPage });
