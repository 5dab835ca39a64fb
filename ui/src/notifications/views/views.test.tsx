// The phone notifications view, the banner watcher and the mute form against
// a stand-in core at the bridge.
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { resetHarnessClientForTests } from "../../harness/client";
import { flush, until, useFakeBridge, type FakeBridge } from "../../harness/testing/fakeBridge";
import { phone_banner_watcher } from "../bannerWatcher";
import { localNotificationProject, readProjectPrefs, setPhoneBannersEnabled } from "../index";
import { CustomMuteForm, ProjectNotificationsSection, requestProjectNotificationSettings } from "./MuteControls";
import { PhoneNotificationsView } from "./PhoneNotificationsView";

const fake = useFakeBridge(resetHarnessClientForTests);
let bridge: FakeBridge;
let listing: unknown;

const posted = Date.now() - 120_000;
const notice = (key: string, title: string, text: string, extra: Record<string, unknown> = {}) => ({ key, package: "com.chat", app: "Chat", title, text, postedAt: posted, ...extra });

beforeEach(() => {
  bridge = fake();
  localStorage.clear();
  listing = { receiving: true, paired: true, stalled: false, onPhone: [notice("k1", "Your code is 123456", "Use it to sign in")], earlier: [notice("k2", "Old", "message")], icons: {} };
  bridge.handle("mobile_phone_notifications_list", () => listing);
  bridge.handle("mobile_phone_notification_dismiss", () => null);
  bridge.handle("mobile_phone_notifications_clear", () => null);
});
afterEach(cleanup);

describe("PhoneNotificationsView", () => {
  it("tells each state of the mirror apart", async () => {
    const cases: [unknown, string][] = [
      [{ paired: false }, "Pair Orvex on your phone (Settings → Mobile) to see its notifications here."],
      [{ paired: true, stalled: true }, "Your phone's notification reader isn't running."],
      [{ paired: true, receiving: false }, "No notifications from the phone yet."],
      [{ paired: true, receiving: true, onPhone: [] }, "No notifications on the phone."],
      ["garbage", "This computer couldn't read the phone's notifications."],
    ];
    for (const [answer, text] of cases) {
      listing = answer;
      render(<PhoneNotificationsView onError={() => undefined} />);
      await screen.findByText((t) => t.startsWith(text));
      cleanup();
    }
  });

  it("hides codes until asked, and dismisses on the phone only rows the phone shows", async () => {
    render(<PhoneNotificationsView onError={() => undefined} />);
    await screen.findByText("Your code is ••••••");
    expect(screen.queryByText("Your code is 123456")).toBeNull();
    fireEvent.click(screen.getByText("Show code"));
    expect(screen.getByText("Your code is 123456")).toBeTruthy();
    expect(screen.getAllByText("Chat · 2 min")).toHaveLength(2);

    fireEvent.click(screen.getByRole("button", { name: "Remove Chat notification" }));
    fireEvent.click(screen.getByRole("button", { name: "Dismiss Chat notification" }));
    await until(() => bridge.calls.filter((c) => c.name === "mobile_phone_notification_dismiss").length === 2);
    expect(bridge.calls.filter((c) => c.name === "mobile_phone_notification_dismiss").map((c) => c.args.key)).toEqual(["k2", "k1"]);
    expect(screen.getByText("No notifications on the phone.")).toBeTruthy();
  });

  it("reports a failed dismissal and reads the listing again", async () => {
    const errors: string[] = [];
    bridge.handle("mobile_phone_notification_dismiss", () => {
      throw new Error("Phone notifications are unavailable");
    });
    render(<PhoneNotificationsView onError={(e) => errors.push(e)} />);
    await screen.findByText("Old");
    const lists = bridge.calls.filter((c) => c.name === "mobile_phone_notifications_list").length;
    fireEvent.click(screen.getByRole("button", { name: "Remove Chat notification" }));
    await until(() => errors.length === 1);
    expect(errors).toEqual(["Phone notifications are unavailable"]);
    await until(() => bridge.calls.filter((c) => c.name === "mobile_phone_notifications_list").length > lists);
    await screen.findByText("Old");
  });
});

describe("phone_banner_watcher", () => {
  it("announces only what arrives after the first listing, silently, and only with both switches on", async () => {
    const shown: Record<string, unknown>[] = [];
    bridge.handle("show_notification", (args) => void shown.push(args));
    let desktop = true;
    setPhoneBannersEnabled(true);
    const stop = phone_banner_watcher({ desktopNotificationsEnabled: () => desktop, notificationsViewInFocus: () => false });
    await until(() => bridge.calls.some((c) => c.name === "mobile_phone_notifications_list"));
    await flush(); // the first answer seeds the state
    listing = { ...(listing as object), onPhone: [notice("k1", "Your code is 123456", ""), notice("k3", "Lunch?", "at noon", { package: "com.mail", app: "Mail", postedAt: Date.now() })] };
    act(() => bridge.emit("orvex-phone-notifications-changed", null));
    await until(() => shown.length === 1);
    expect(shown[0]).toMatchObject({ sessionId: "orvex-phone:k3", title: "Orvex-Phone · Mail", subtitle: "Lunch?", body: "at noon", sound: false });

    desktop = false;
    listing = { ...(listing as object), onPhone: [notice("k4", "Hi", "there", { package: "com.other", app: "Other", postedAt: Date.now() })] };
    const lists = bridge.calls.filter((c) => c.name === "mobile_phone_notifications_list").length;
    act(() => bridge.emit("orvex-phone-notifications-changed", null));
    await until(() => bridge.calls.filter((c) => c.name === "mobile_phone_notifications_list").length > lists);
    await new Promise((r) => setTimeout(r, 10));
    expect(shown).toHaveLength(1);
    stop();
  });
});

describe("the mute form and the project section", () => {
  it("refuses the current minute and a broken value, and mutes until a future time", async () => {
    const id = localNotificationProject("/w/app").id;
    let done = 0;
    render(<CustomMuteForm projectIds={[id]} onDone={() => done++} />);
    const now = new Date();
    const pad = (n: number) => String(n).padStart(2, "0");
    fireEvent.change(screen.getByLabelText("Date"), { target: { value: `${now.getFullYear()}-${pad(now.getMonth() + 1)}-${pad(now.getDate())}` } });
    fireEvent.change(screen.getByLabelText("Time"), { target: { value: `${pad(now.getHours())}:${pad(now.getMinutes())}` } });
    fireEvent.click(screen.getByText("Mute until then"));
    expect(screen.getByRole("alert").textContent).toBe("Choose a date and time in the future.");
    fireEvent.change(screen.getByLabelText("Time"), { target: { value: "25:99" } });
    fireEvent.click(screen.getByText("Mute until then"));
    expect(screen.getByRole("alert").textContent).toBe("Choose a valid date and time.");
    const later = new Date(Date.now() + 2 * 86_400_000);
    fireEvent.change(screen.getByLabelText("Date"), { target: { value: `${later.getFullYear()}-${pad(later.getMonth() + 1)}-${pad(later.getDate())}` } });
    fireEvent.change(screen.getByLabelText("Time"), { target: { value: "09:30" } });
    fireEvent.click(screen.getByText("Mute until then"));
    expect(done).toBe(1);
    expect(new Date(readProjectPrefs()[id].mutedUntil as number).getHours()).toBe(9);
  });

  it("mutes a project until resumed from its row, and switches a category", () => {
    render(<ProjectNotificationsSection paths={["/w/app"]} />);
    expect(screen.getByText("Local project · All categories enabled")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Mute notifications" }));
    fireEvent.click(screen.getByText("Until resumed"));
    expect(screen.getByText("Local project · All notifications paused")).toBeTruthy();
    expect(screen.getByText("Muted until resumed")).toBeTruthy();
    fireEvent.click(screen.getByText("Resume notifications"));
    fireEvent.click(screen.getByText("app"));
    expect(screen.queryByLabelText("Pull requests / Merge requests")).toBeNull();
    fireEvent.click(screen.getByLabelText("Agent finished"));
    expect(screen.getByText("Local project · 2 of 3 enabled")).toBeTruthy();
    expect(readProjectPrefs()[localNotificationProject("/w/app").id].disabled).toEqual(["agentFinished"]);
  });

  it("opened for one project from a menu, lists it, expands its row and focuses it once, and outlines the section", () => {
    requestProjectNotificationSettings("/w/other");
    const { container, unmount } = render(<ProjectNotificationsSection paths={["/w/app"]} />);
    const row = screen.getByRole("button", { name: /^other/ });
    expect(row.getAttribute("aria-expanded")).toBe("true");
    expect(document.activeElement).toBe(row);
    expect(screen.getByRole("button", { name: /^app/ }).getAttribute("aria-expanded")).toBe("false");
    expect(container.querySelector("[data-project-notifications]")?.hasAttribute("data-requested")).toBe(true);
    // Opened again without a request, the section is the ordinary one.
    unmount();
    const again = render(<ProjectNotificationsSection paths={["/w/app"]} />);
    expect(screen.queryByRole("button", { name: /^other/ })).toBeNull();
    expect(again.container.querySelector("[data-project-notifications]")?.hasAttribute("data-requested")).toBe(false);
  });

  it("says what to do without any project", () => {
    render(<ProjectNotificationsSection paths={[]} />);
    expect(screen.getByText("Open a project or connect an Inbox provider to configure its notifications.")).toBeTruthy();
  });
});
