// A loopback stand-in for GitHub's API that the real gh talks to. gh's
// "http_unix_socket" setting sends every request, https ones included, as
// plain HTTP over a unix socket, so the stand-in needs no certificate: it
// listens on a socket and answers gh's own GraphQL queries (by operation
// name) and the REST calls it makes. The caller writes gh's configuration
// with `writeGhConfig` and closes the server.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import path from "node:path";

/**
 * Checks that Debian's own gh 2.23 is at /usr/bin/gh, then makes `repo` anew:
 * a git repository on "main" whose origin is acme/widgets on github.com, with
 * one commit of src/login.ts. Gives its head commit.
 */
export function makeWidgetsRepo(repo) {
  const version = execFileSync("/usr/bin/gh", ["--version"], { encoding: "utf8" });
  assert.match(version, /gh version 2\.23\./, "this check needs Debian 12's gh 2.23 at /usr/bin/gh");
  const git = (...args) => execFileSync("git", ["-C", repo, ...args], { encoding: "utf8" }).trim();
  fs.rmSync(path.dirname(repo), { recursive: true, force: true });
  fs.mkdirSync(path.join(repo, "src"), { recursive: true });
  git("init", "-q", "-b", "main");
  git("remote", "add", "origin", "https://github.com/acme/widgets.git");
  fs.writeFileSync(path.join(repo, "src", "login.ts"), "export function login() {\n  return submit();\n}\n");
  git("add", "-A");
  git("-c", "user.name=e2e", "-c", "user.email=e2e@example.com", "commit", "-qm", "login");
  return git("rev-parse", "HEAD");
}

/** gh's settings under `configHome`/gh: the socket and a signed-in github.com. */
export function writeGhConfig(configHome, socket) {
  const dir = path.join(configHome, "gh");
  fs.mkdirSync(dir, { recursive: true });
  fs.writeFileSync(path.join(dir, "config.yml"), `http_unix_socket: ${socket}\nprompt: disabled\n`);
  fs.writeFileSync(path.join(dir, "hosts.yml"), "github.com:\n    oauth_token: e2e-token\n    user: mona\n    git_protocol: https\n");
  return dir;
}

const repository = (owner, name) => ({
  id: `R_${owner}_${name}`,
  name,
  nameWithOwner: `${owner}/${name}`,
  owner: { login: owner },
  url: `https://github.com/${owner}/${name}`,
  parent: null,
  viewerPermission: "ADMIN",
  defaultBranchRef: { name: "main" },
  isPrivate: false,
  hasIssuesEnabled: true,
});

const connection = (nodes) => ({ totalCount: nodes.length, nodes, pageInfo: { hasNextPage: false, endCursor: null } });

/**
 * Serves `repo` ("owner/name") with `pulls` and `issues` (gh's GraphQL node
 * shapes), each pull request's `patch` and `files`, and `thread` for any other
 * GraphQL query. Every request is kept in `requests` ({ method, url, accept,
 * operation }). A merge (gh's PullRequestMerge mutation) is kept in `merges`
 * ({ number, method }) and merges the pull request, unless it has
 * `refuseMerge` (the message GitHub answers) or `autoMerge` (it stays open,
 * as a pull request set to merge once its checks pass).
 */
export async function serveGithubApi(socket, { repo, pulls = [], issues = [], thread }) {
  const [owner, name] = repo.split("/");
  const requests = [];
  const merges = [];
  const json = (res, status, value, headers = {}) => {
    res.writeHead(status, { "content-type": "application/json; charset=utf-8", ...headers });
    res.end(JSON.stringify(value));
  };
  const pullNode = (pr) => {
    const { patch, files = [], ...node } = pr;
    const additions = files.reduce((n, f) => n + f.additions, 0);
    const deletions = files.reduce((n, f) => n + f.deletions, 0);
    return {
      id: `PR_${node.number}`,
      ...node,
      additions,
      deletions,
      changedFiles: files.length,
      files: connection(files),
      commits: connection([{ commit: { oid: node.headRefOid, statusCheckRollup: { contexts: connection([]) } } }]),
      labels: connection(node.labels ?? []),
      assignees: connection(node.assignees ?? []),
    };
  };
  const graphql = (body) => {
    const query = String(body.query ?? "");
    const operation = /\b(?:query|mutation)\s+(\w+)/.exec(query)?.[1] ?? "";
    const variables = body.variables ?? {};
    const answer = (() => {
      switch (operation) {
        case "UserCurrent":
          return { data: { viewer: { login: "mona" } } };
        case "RepositoryInfo":
          return { data: { repository: repository(owner, name) } };
        case "RepositoryNetwork":
          return { data: { viewer: { login: "mona" }, repo_000: repository(owner, name) } };
        case "PullRequestList":
          return { data: { repository: { pullRequests: connection(pulls.map(pullNode)) } } };
        case "IssueList":
          return { data: { repository: { hasIssuesEnabled: true, issues: connection(issues.map((i) => ({ ...i, labels: connection(i.labels ?? []), assignees: connection(i.assignees ?? []) }))) } } };
        case "PullRequestByNumber": {
          const pr = pulls.find((p) => p.number === Number(variables.pr_number));
          return pr ? { data: { repository: { pullRequest: pullNode(pr) } } } : { errors: [{ type: "NOT_FOUND", message: "Could not resolve to a PullRequest" }] };
        }
        case "IssueByNumber": {
          const issue = issues.find((i) => i.number === Number(variables.number));
          return issue ? { data: { repository: { hasIssuesEnabled: true, issue: { ...issue, labels: connection(issue.labels ?? []), assignees: connection(issue.assignees ?? []) } } } } : { errors: [{ type: "NOT_FOUND", message: "Could not resolve to an Issue" }] };
        }
        case "PullRequest_fields":
          // gh asks which pull request fields GitHub knows before it merges: none of the merge-queue ones.
          return { data: { PullRequest: { fields: ["id", "number", "state", "title", "headRefName", "baseRefName", "mergeStateStatus"].map((n) => ({ name: n })) } } };
        case "PullRequestMerge": {
          const input = variables.input ?? {};
          const pr = pulls.find((p) => (p.id ?? `PR_${p.number}`) === input.pullRequestId);
          if (!pr) return { errors: [{ type: "NOT_FOUND", message: "Could not resolve to a node with the global id" }] };
          if (pr.refuseMerge) return { errors: [{ type: "UNPROCESSABLE", message: pr.refuseMerge }] };
          merges.push({ number: pr.number, method: input.mergeMethod });
          if (!pr.autoMerge) pr.state = "MERGED";
          return { data: { mergePullRequest: { clientMutationId: null } } };
        }
        default:
          return thread;
      }
    })();
    return { operation, answer };
  };
  const server = http.createServer((req, res) => {
    let raw = "";
    req.setEncoding("utf8");
    req.on("data", (chunk) => (raw += chunk));
    req.on("end", () => {
      const entry = { method: req.method, url: req.url, accept: req.headers.accept ?? "", operation: "" };
      requests.push(entry);
      const url = new URL(req.url, "https://api.github.com");
      if (req.method === "GET" && url.pathname === "/") return json(res, 200, {}, { "x-oauth-scopes": "repo, read:org, gist" });
      if (req.method === "POST" && url.pathname === "/graphql") {
        let body;
        try {
          body = JSON.parse(raw);
        } catch {
          return json(res, 400, { message: "Problems parsing JSON" });
        }
        const { operation, answer } = graphql(body);
        entry.operation = operation;
        entry.variables = body.variables;
        return json(res, 200, answer);
      }
      const pull = new RegExp(`^/repos/${owner}/${name}/pulls/(\\d+)$`).exec(url.pathname);
      const pr = pull && pulls.find((p) => p.number === Number(pull[1]));
      if (pr && entry.accept.includes("diff")) {
        res.writeHead(200, { "content-type": "text/plain; charset=utf-8" });
        return res.end(pr.patch ?? "");
      }
      return json(res, 404, { message: "Not Found", documentation_url: "https://docs.github.com/rest" });
    });
  });
  fs.rmSync(socket, { force: true });
  await new Promise((resolve, reject) => server.once("error", reject).listen(socket, resolve));
  return {
    requests,
    merges,
    close: () => new Promise((resolve) => server.close(() => resolve())),
  };
}

// A pull request's patch renaming src/form.ts to src/login.ts with one line changed.
export const RENAMED_LOGIN_PATCH = [
  "diff --git a/src/form.ts b/src/login.ts",
  "similarity index 80%",
  "rename from src/form.ts",
  "rename to src/login.ts",
  "--- a/src/form.ts",
  "+++ b/src/login.ts",
  "@@ -1,3 +1,3 @@",
  " export function login() {",
  "-  return false;",
  "+  return submit();",
  " }",
  "",
].join("\n");
