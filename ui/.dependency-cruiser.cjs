// The front end's layers, lowest first. A folder of src/ uses only folders of
// the layers below its own and the folders listed before it in its own layer,
// so no two folders can use each other. A new folder takes its place here
// when it is made (the checker names any folder that has none).
const layers = [
  // 1. platform: the bridge and shared pieces with no feature knowledge.
  ["bridge", "lib", "mascots", "styles", "test"],
  // 2. agent logic and the transcript reducer: plain TypeScript.
  ["harness", "models", "transcript", "aiHelper", "adapters", "mcp"],
  // 3. services and small features that know no window.
  [
    "sessionStore", "providerSessions", "files", "keys", "notes", "prompts", "mentions", "tasks", "review", "toasts",
    "terminal", "zen", "perf", "shell", "updates", "search", "workItems", "claudeInteractive", "backgrounds", "palette",
    "notifications",
  ],
  // 4. the kernel: the window's model, the session host and root actions as
  // interfaces, the pane, view and settings registries.
  ["workspace"],
  // 5. the features that use the kernel and that other features build on.
  [
    "projects", "settings", "git", "github", "attachments", "migration", "cloudTasks", "usage", "providers", "turns",
    "worktrees", "checkpoints", "trackers", "mcpSettings", "reminders", "browser",
  ],
  // 6. the features built on those.
  ["chat", "overview", "sidebar", "tracking", "conversations", "composer", "orvos", "fileViews", "skills", "pickers", "focus", "whiteboard", "artifacts", "sessionManager", "mobile", "aside", "remote", "inbox", "automations", "noteViews", "taskViews", "activity", "clickup", "processMonitor", "debugInspector", "appRequests", "share", "pcControl", "orchestration", "quickComposer", "shareBar"],
  // 7. the window's root: root view, boot and restore, the actions, feature wiring.
  ["window"],
  // 8. the page entries.
  ["pages"],
];

const alternatives = (names) => `(?:${names.join("|")})`;
const below = (index) => layers.slice(0, index).flat();
const above = (index) => layers.slice(index + 1).flat();

const layerRules = layers.flatMap((names, index) => [
  ...(index === layers.length - 1
    ? []
    : [
        {
          name: `layer-${index + 1}-upward`,
          comment: `${names.join(", ")} (layer ${index + 1}) may not use a folder of a higher layer`,
          severity: "error",
          from: { path: `^src/${alternatives(names)}/` },
          to: { path: `^src/${alternatives(above(index))}/` },
        },
      ]),
  ...names.slice(0, -1).map((name, position) => ({
    name: `layer-${index + 1}-order`,
    comment: `inside layer ${index + 1}, ${name} may use only the folders listed before it`,
    severity: "error",
    from: { path: `^src/${name}/` },
    to: { path: `^src/${alternatives(names.slice(position + 1))}/` },
  })),
]);

module.exports = {

  forbidden: [
    ...layerRules,
    {
      name: "folder-without-layer",
      comment: "every folder of src/ has a place in the layer list",
      severity: "error",
      from: { path: "^src/[^/]+/", pathNot: `^src/${alternatives(layers.flat())}/` },
      to: {},
    },
    {
      name: "feature-through-index",
      comment: "a feature is reached from another folder only through its index.ts (or its testing/ helpers, for tests and automation)",
      severity: "error",
      from: { path: "^src/([^/]+)/" },
      to: {
        path: `^src/${alternatives(below(layers.length).filter((n) => !layers[0].includes(n) && !layers[1].includes(n)))}/`,
        pathNot: ["^src/$1/", "^src/[^/]+/index\\.tsx?$", "^src/[^/]+/testing/"],
      },
    },
    {
      name: "no-circle",
      comment: "no module reaches itself through its imports",
      severity: "error",
      from: {},
      to: { circular: true },
    },
  ],
  options: {
    doNotFollow: { path: "node_modules" },
    exclude: { path: "\\.(css|svg|png|json)$" },
    tsPreCompilationDeps: true,
    tsConfig: { fileName: "tsconfig.json" },
    enhancedResolveOptions: { exportsFields: ["exports"], conditionNames: ["import", "require", "node", "default"] },
  },
};
