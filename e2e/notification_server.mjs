// A real dunst on the test's session bus, and dbus-monitor printing the
// notification calls and clicks it gets, for the tests of desktop notifications.
import { execFileSync, spawn } from "node:child_process";
import { waitFor } from "./webdriver.mjs";

export const notificationEnv = { ...process.env, DISPLAY: process.env.ORVEX_E2E_DISPLAY };

const serverUp = () => {
  try {
    execFileSync("dunstctl", ["is-paused"], { env: notificationEnv, stdio: "ignore" });
    return true;
  } catch {
    return false;
  }
};

/** Starts dunst and the monitor; `log()` is what the monitor printed so far, `stop()` ends both by pid. */
export async function startNotificationServer() {
  const dunst = spawn("dunst", [], { env: notificationEnv, stdio: "ignore" });
  await waitFor(serverUp, { what: "dunst on the session bus" });
  let log = "";
  const monitor = spawn(
    "dbus-monitor",
    ["--session", "interface='org.freedesktop.Notifications',member='Notify'", "interface='org.freedesktop.Notifications',member='ActionInvoked'"],
    { env: notificationEnv },
  );
  monitor.stdout.on("data", (chunk) => (log += chunk));
  return {
    log: () => log,
    stop() {
      for (const child of [monitor, dunst]) process.kill(child.pid);
    },
  };
}
