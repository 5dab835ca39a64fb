// The one built-in skill: how to write a skill every agent tool can load.

import type { CommandEntry } from "../prompts";

const DESCRIPTION =
  "Create a Orvex skill as a SKILL.md in .agents/skills. Use when the user wants to author, write, save, or scaffold a skill, or asks about skill format.";

const BODY = `---
name: create-skill
description: ${DESCRIPTION}
---

# Create a Orvex skill

Write a portable Agent Skill so every harness (Claude, Cursor, Codex, Grok Build, OpenCode, Pi, omp, fx, Hermes Agent, Devin) can load it.

## Storage (required)

| Where | Path |
| --- | --- |
| This project | .agents/skills/NAME/SKILL.md |
| Personal (all projects) | ~/.agents/skills/NAME/SKILL.md |

Never write skills to .claude/skills, .cursor/skills, ~/.cursor/skills-cursor, .fx/skills, ~/.hermes/skills, .devin/skills or any other harness-only folder: one copy under .agents/skills is enough, every harness reads it. When the user did not say where the skill should live, ask; default to the project when a project folder is open.

## Gather before writing

1. Purpose: what the skill makes the agent do.
2. Scope: this project or personal.
3. Triggers: the requests or situations that should load it; they go into \`description\`.
4. Domain knowledge the model would not know on its own.
5. Output format the user expects.
6. Verbatim text (templates, commands, wording) that must be kept unchanged.

Infer what you can from the conversation; do not ask what the context already answers.

## File layout

\`\`\`
NAME/
├── SKILL.md        (required)
├── reference.md    (optional)
├── examples.md     (optional)
└── scripts/        (optional)
\`\`\`

## SKILL.md format

\`\`\`markdown
---
name: pdf-tools
description: Fills and merges PDF forms. Use when the user works with PDF files or asks to fill a form.
---

# PDF tools

## Instructions

1. ...
\`\`\`

- \`name\`: lowercase letters, numbers and hyphens, at most 64 characters, the same as the folder name.
- \`description\`: third person, says what the skill does and when to use it, at most 1024 characters. The picker and the model decide to use the skill from it.
- Keep SKILL.md under 500 lines; put long material in sibling files linked one level deep.

### Description

- Good: "Generates release notes from merged pull requests. Use when the user asks for a changelog or release notes."
- Bad: "Helps with releases."

## Authoring rules

- Only write what the model cannot guess.
- Prefer concrete steps, checklists and examples.
- Give one default approach, plus an escape hatch for the unusual case.
- Use forward-slash (POSIX) paths only.
- No dates that rot; keep legacy notes in an "Old patterns" section.

## After writing

- Confirm the file path.
- Confirm the name and description with the user.
- Do not copy the skill into harness-specific folders.
`;

export const BUILTIN_SKILL: CommandEntry = {
  kind: "builtin",
  name: "create-skill",
  invocation: "create-skill",
  description: DESCRIPTION,
  scope: "builtin",
  source: "orvex",
  body: BODY,
};
