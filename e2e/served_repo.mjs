// acme/widgets served by a real git daemon on loopback, and the project as
// its clone on a feature branch. The caller stops the daemon (its pid).
import { execFileSync, spawn } from "node:child_process";
import fs from "node:fs";
import net from "node:net";
import path from "node:path";
import { waitFor } from "./webdriver.mjs";

const git = (cwd, ...args) => execFileSync("git", ["-C", cwd, ...args], { encoding: "utf8" });

const freePort = () =>
  new Promise((resolve) => {
    const s = net.createServer();
    s.listen(0, "127.0.0.1", () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });

/** Serves acme/widgets from `root`/served and clones it to `repo` on "feature/login"; gives the daemon. */
export async function serveWidgets(root, repo) {
  const served = path.join(root, "served");
  const seed = path.join(root, "seed");
  fs.mkdirSync(seed, { recursive: true });
  git(seed, "init", "-q", "-b", "main");
  fs.writeFileSync(path.join(seed, "app.txt"), "app\n");
  git(seed, "add", "app.txt");
  git(seed, "-c", "user.name=Seed", "-c", "user.email=seed@example.com", "commit", "-q", "-m", "first");
  fs.mkdirSync(path.join(served, "acme"), { recursive: true });
  git(root, "clone", "-q", "--bare", seed, path.join(served, "acme", "widgets.git"));
  const port = await freePort();
  const daemon = spawn("git", ["daemon", "--reuseaddr", "--listen=127.0.0.1", `--port=${port}`, `--base-path=${served}`, "--export-all", "--enable=receive-pack", served], { stdio: "ignore" });
  const url = `git://127.0.0.1:${port}/acme/widgets.git`;
  await waitFor(() => {
    try {
      execFileSync("git", ["ls-remote", url], { stdio: "ignore" });
      return true;
    } catch {
      return false;
    }
  }, { what: "the git daemon" });
  git(root, "clone", "-q", url, repo);
  git(repo, "config", "user.name", "Tester");
  git(repo, "config", "user.email", "tester@example.com");
  git(repo, "checkout", "-q", "-b", "feature/login");
  return { daemon, served };
}
