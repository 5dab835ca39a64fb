// The settings feature's own pages, registered when the settings module loads.

import { registerSettingsPage } from "../registry";
import { AppearancePage } from "./AppearancePage";
import { ChatPage } from "./ChatPage";
import { ConnectionsPage } from "./ConnectionsPage";
import { GeneralPage } from "./GeneralPage";
import { KeybindingsPage } from "./KeybindingsPage";

registerSettingsPage("general", { component: GeneralPage });
registerSettingsPage("chat", { component: ChatPage });
registerSettingsPage("appearance", { component: AppearancePage });
registerSettingsPage("keybindings", { component: KeybindingsPage });
registerSettingsPage("connections", { component: ConnectionsPage });
