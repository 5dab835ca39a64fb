// The inbox's actions menu over the real notification preferences.
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { localNotificationProject, readProjectPrefs } from "../../notifications";
import { InboxActions } from "./InboxActions";

beforeEach(() => localStorage.clear());
afterEach(cleanup);

const menu = () => fireEvent.click(screen.getByRole("button", { name: "Inbox actions" }));
const item = (name: string) => screen.getByRole("menuitem", { name }) as HTMLButtonElement;

describe("the inbox actions", () => {
  it("mutes every project of the inbox until resumed, counts them, and resumes them", () => {
    const settings = vi.fn();
    render(<InboxActions paths={["/w/app", "/w/site"]} anyUnread={false} onMarkAllRead={() => undefined} onOpenNotificationSettings={settings} />);
    menu();
    expect(screen.getByText("2 projects · 0 muted")).toBeTruthy();
    expect(item("Mark all as read").disabled).toBe(true);
    expect(item("Resume muted projects").disabled).toBe(true);
    fireEvent.click(item("Mute all projects"));
    fireEvent.click(item("Until resumed"));
    const prefs = readProjectPrefs();
    for (const path of ["/w/app", "/w/site"]) expect(prefs[localNotificationProject(path).id].mutedUntil).toBeNull();
    menu();
    expect(screen.getByText("2 projects · 2 muted")).toBeTruthy();
    fireEvent.click(item("Resume muted projects"));
    for (const path of ["/w/app", "/w/site"]) expect(readProjectPrefs()[localNotificationProject(path).id]?.mutedUntil).toBeUndefined();
    menu();
    fireEvent.click(item("Notification settings…"));
    expect(settings).toHaveBeenCalledTimes(1);
  });

  it("marks all read only while something is unread; the custom time is titled for all projects", () => {
    const marked = vi.fn();
    render(<InboxActions paths={["/w/app"]} anyUnread onMarkAllRead={marked} />);
    menu();
    expect(screen.getByText("1 project · 0 muted")).toBeTruthy();
    expect(screen.queryByRole("menuitem", { name: "Notification settings…" })).toBeNull();
    fireEvent.click(item("Mark all as read"));
    expect(marked).toHaveBeenCalledTimes(1);
    menu();
    fireEvent.click(item("Mute all projects"));
    fireEvent.click(item("Choose date and time"));
    // The form takes the menu's name as its title, beside the menu item.
    expect(screen.getAllByText("Mute all projects")).toHaveLength(2);
    expect(screen.getByRole("button", { name: "Mute until then" })).toBeTruthy();
  });
});
