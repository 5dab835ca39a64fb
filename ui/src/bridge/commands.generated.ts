// Generated from the command table (src/commands/command_table.cpp); do not edit.
// Regenerate with: cmake --build build --target command_types

/** A record argument: an object of its fields, or an array of them in order. */
export type JsonRecord = object;

/** Every command's JSON arguments; an optional key may be missing or null. */
export interface CommandArgs {
  activity_agent_configure: { enabled: boolean; tzOffsetMin: number; };
  activity_agent_retry: Record<string, never>;
  activity_agent_status: Record<string, never>;
  activity_list: { start: number; end: number; };
  activity_period_summarize: { key: string; label: string; start: number; end: number; tzOffsetMin: number; };
  activity_period_summary: { key: string; };
  activity_phone_summary: { start: number; end: number; };
  activity_record: { event: JsonRecord; };
  activity_watch_summary: { start: number; end: number; };
  allow_video_stream: { path: string; };
  antigravity_cli_agents: { cwd: string; };
  antigravity_helper_directory: Record<string, never>;
  app_cli_path: Record<string, never>;
  artifacts_delete: { id: string; };
  artifacts_get: { id: string; };
  artifacts_list: Record<string, never>;
  artifacts_upsert: { artifact: JsonRecord; };
  aside_link_attach: { models: string[]; };
  aside_link_configure: { enabled: boolean; port?: number | null; };
  aside_link_detach: Record<string, never>;
  aside_link_finish: { id: string; };
  aside_link_project: Record<string, never>;
  aside_link_push: { id: string; data: string; };
  aside_link_status: Record<string, never>;
  aside_link_write_models: { providers: unknown; };
  attachment_storage_delete: { paths: string[]; };
  attachment_storage_scan: Record<string, never>;
  automation_run_now: { automationId: string; now: number; };
  automation_run_update: { runId: string; status: string; sessionId?: string | null; error?: string | null; now: number; };
  automation_runs_list: { automationId: string; };
  automation_runs_recover: { startedBefore: number; now: number; };
  automations_claim_due: { automationId: string; expectedNextRunAt: number; nextRunAt: number; now: number; };
  automations_claim_event: { automationId: string; claim: JsonRecord; now: number; };
  automations_delete: { id: string; };
  automations_list: Record<string, never>;
  automations_upsert: { automation: JsonRecord; };
  azure_devops_list_todos: { kind: string; limit?: number | null; };
  azure_devops_list_work_items: { cwd: string; kind: string; assignedToMe: boolean; state: string; limit?: number | null; };
  azure_devops_mr_diff: { repo: string; number: number; };
  azure_devops_repo: { cwd: string; };
  azure_devops_set_config: { url: string; token: string; };
  azure_devops_status: Record<string, never>;
  azure_devops_work_item_comment: { repo: string; kind: string; number: number; body: string; };
  azure_devops_work_item_details: { repo: string; kind: string; number: number; };
  azure_devops_work_item_thread: { repo: string; kind: string; number: number; };
  browser_close: { tab?: number | null; };
  browser_context_element: { tab: number; };
  browser_devtools: { tab: number; };
  browser_history: { tab: number; action: string; };
  browser_local_servers: Record<string, never>;
  browser_open: { tab: number; url: string; bounds: JsonRecord; };
  browser_page_action: { tab: number; action: string; };
  browser_pick: { tab: number; mode: string; };
  browser_preload: { tab: number; url: string; bounds: JsonRecord; };
  browser_response_body: { tab: number; requestId: string; };
  browser_screenshot: { tab: number; clip?: JsonRecord | null; quick?: boolean | null; };
  browser_select: { tab: number; };
  browser_set_bounds: { bounds: JsonRecord; };
  browser_set_visible: { visible: boolean; };
  browser_zoom: { tab: number; factor: number; };
  cancel_project_search: { cwd: string; searchId: string; };
  cancel_session_search: { searchOwner: string; };
  canonicalize_project_image_path: { path: string; cwd: string; };
  claude_copy_session: { fromAccount: string; toAccount: string; sessionId: string; cwd: string; };
  claude_interactive_attachments: { nativeId: string; attachments: JsonRecord[]; };
  claude_interactive_park: { sessionId: string; after: number; minutes: number; explicitIdleStop?: boolean | null; };
  claude_interactive_poll: { sessionId: string; after: number; };
  claude_interactive_reply: { sessionId: string; requestId: number; behavior: string; updatedInput?: unknown | null; };
  claude_interactive_send: { sessionId: string; submissionId: string; text: string; };
  claude_interactive_start: { input: JsonRecord; };
  claude_interactive_stop: { sessionId: string; };
  claude_interactive_submit: { sessionId: string; submissionId: string; action: string; };
  claude_interactive_terminal: { sessionId: string; data?: string | null; };
  claude_mcp_add: { cwd: string; name: string; config: string; scope: string; };
  claude_mcp_list: { cwd: string; };
  claude_mcp_remove: { cwd: string; name: string; scope: string; configPath?: string | null; };
  claude_shell_commands: { providerSessionId: string; providerAccountId?: string | null; toolIds: string[]; };
  clear_managed_wallpaper: Record<string, never>;
  clickup_create_task: { listId: string; input: unknown; };
  clickup_disconnect: Record<string, never>;
  clickup_download_attachment: { taskId: string; attachmentId: string; };
  clickup_list: { listId: string; };
  clickup_list_members: { listId: string; };
  clickup_me: Record<string, never>;
  clickup_post_comment: { taskId: string; text: string; };
  clickup_save_attachment: { taskId: string; attachmentId: string; destination: string; };
  clickup_set_token: { token: string; };
  clickup_status: Record<string, never>;
  clickup_task: { taskId: string; };
  clickup_task_details: { taskId: string; };
  clickup_tasks: { listId: string; page: number; includeClosed: boolean; };
  clickup_update_task: { taskId: string; input: unknown; };
  clickup_upload_attachment: { taskId: string; path?: string | null; data?: string | null; name: string; mime?: string | null; };
  clipboard_file_paths: Record<string, never>;
  clipboard_image: Record<string, never>;
  clone_repo: { url: string; parent: string; };
  codex_orvo_store_copy: { providerAccountId?: string | null; threadId: string; paths: string[]; sqliteHome?: string | null; };
  codex_orvo_store_prepare: { providerAccountId?: string | null; threadId?: string | null; };
  codex_orvo_store_restore_agent_state: { providerAccountId?: string | null; threadId: string; };
  command_code_helper_directory: Record<string, never>;
  command_code_model_catalog: Record<string, never>;
  control_attach_worker: { leadId: string; sessionId: string; };
  control_authorize_turn: { sessionId: string; cwd: string; appAccess: boolean; };
  control_disable: { sessionId: string; };
  control_enable: { sessionId: string; cwd: string; };
  control_load: { leadId: string; };
  control_reply: { id: string; response: unknown; };
  control_revoke_app_access: { sessionId: string; };
  control_save: { leadId: string; state: string; };
  control_scopes: { cwd: string; files: string[]; };
  control_turn_finished: { sessionId: string; };
  control_write_path: { path: string; };
  copy_file_to_clipboard: { path: string; };
  copy_path: { from: string; destParent: string; };
  create_path: { parent: string; name: string; isDir: boolean; };
  cursor_subagent_runs: { sessionId: string; toolCallIds: string[]; knownRevisions?: Record<string, string> | null; };
  cursor_tool_calls: { sessionId: string; toolCallIds: string[]; };
  debug_inspector_local_evidence: { provider: string; accountId?: string | null; nativeId: string; };
  debug_inspector_session_identity: { sessionId: string; };
  default_cwd: Record<string, never>;
  delete_generated_images: { paths: string[]; };
  delete_path: { path: string; };
  destroy_window: Record<string, never>;
  detect_project_logo: { project: string; projectPath: string; };
  ensure_scratch_chat: { name: string; };
  ensure_whiteboard_dir: Record<string, never>;
  fetch_claude_usage: { accountId?: string | null; };
  fetch_command_code_usage: Record<string, never>;
  fetch_devin_usage: { cliVersion: string; };
  fetch_inbox_media: { url: string; };
  fetch_link_preview: { url: string; includeImage?: boolean | null; };
  fetch_opencode_go_usage: Record<string, never>;
  fetch_pi_usage: { provider: string; };
  forget_logo_file: { path: string; };
  git_branches: { cwd: string; };
  git_checkout: { cwd: string; name: string; remote?: string | null; };
  git_commit: { cwd: string; message: string; amend: boolean; paths?: string[] | null; };
  git_commit_file_diff: { cwd: string; sha: string; relative: string; };
  git_commit_files: { cwd: string; sha: string; };
  git_create_branch: { cwd: string; name: string; };
  git_diff_files: { cwd: string; };
  git_diff_index: { cwd: string; };
  git_diff_stats: { cwd: string; };
  git_discard_all: { cwd: string; };
  git_discard_file: { cwd: string; relative: string; };
  git_file_diff: { cwd: string; relative: string; staged: boolean; };
  git_github_check_details: { cwd: string; repo: string; jobId: string; };
  git_github_pr_action: { cwd: string; repo: string; number: number; action: string; };
  git_github_pr_checks: { cwd: string; repo: string; number: number; };
  git_github_pr_diff: { cwd: string; repo: string; number: number; fullContext?: boolean | null; };
  git_github_repo: { cwd: string; };
  git_github_repositories: { cwd: string; };
  git_github_status: Record<string, never>;
  git_github_work_item: { cwd: string; repo: string; kind: string; number: number; };
  git_github_work_item_comment: { cwd: string; repo: string; kind: string; number: number; body: string; inReplyTo: string; };
  git_github_work_item_details: { cwd: string; repo: string; kind: string; number: number; };
  git_github_work_item_thread: { cwd: string; repo: string; kind: string; number: number; };
  git_github_work_items: { cwd: string; repo: string; kind: string; assignedToMe: boolean; state: string; search: string; limit?: number | null; };
  git_head_message: { cwd: string; };
  git_history: { cwd: string; limit?: number | null; };
  git_locate_files: { paths: string[]; };
  git_nested_repos: { cwd: string; };
  git_orchestration_branch_remove: { cwd: string; branch: string; };
  git_orchestration_worktree_create: { cwd: string; branch: string; };
  git_orchestration_worktree_remove: { cwd: string; path: string; };
  git_pr_create: { cwd: string; title: string; body: string; base: string; head: string; };
  git_pr_status: { cwd: string; };
  git_pull: { cwd: string; };
  git_push: { cwd: string; };
  git_range_context: { cwd: string; };
  git_stage_all: { cwd: string; };
  git_stage_contents: { cwd: string; relative: string; contents: string; };
  git_stage_file: { cwd: string; relative: string; };
  git_staged_context: { cwd: string; paths?: string[] | null; };
  git_stash: { cwd: string; message?: string | null; };
  git_sync: { cwd: string; };
  git_unstage_all: { cwd: string; };
  git_unstage_file: { cwd: string; relative: string; };
  git_worktree_check_remove: { cwd: string; path: string; force: boolean; };
  git_worktree_create: { cwd: string; branch: string; base: string; existing: boolean; };
  git_worktree_remove: { cwd: string; path: string; force: boolean; keepSessions?: boolean | null; };
  git_worktree_rename_branch: { cwd: string; path: string; branch: string; };
  git_worktrees: { cwd: string; };
  github_orvex_star_status: Record<string, never>;
  github_star_orvex: Record<string, never>;
  gitlab_list_todos: { kind: string; limit?: number | null; };
  gitlab_list_work_items: { cwd: string; kind: string; assignedToMe: boolean; state: string; limit?: number | null; };
  gitlab_mr_diff: { repo: string; number: number; };
  gitlab_repo: { cwd: string; };
  gitlab_set_config: { url: string; token: string; };
  gitlab_status: Record<string, never>;
  gitlab_work_item_comment: { repo: string; kind: string; number: number; body: string; };
  gitlab_work_item_details: { repo: string; kind: string; number: number; };
  gitlab_work_item_thread: { repo: string; kind: string; number: number; };
  harness_exec: { command: string; args: string[]; cwd?: string | null; binaryProvider?: string | null; binaryPath?: string | null; };
  harness_free_port: Record<string, never>;
  harness_http: { url: string; method: string; headers?: Record<string, string> | null; body?: string | null; timeoutMs?: number | null; };
  harness_kill: { sessionId: string; };
  harness_kill_all: Record<string, never>;
  harness_latest_version: { provider: string; };
  harness_probe_provider: { provider: string; overridePath?: string | null; };
  harness_resolve_antigravity_cli: { overridePath?: string | null; };
  harness_resolve_claude: { overridePath?: string | null; };
  harness_resolve_cline: { overridePath?: string | null; };
  harness_resolve_codex: { overridePath?: string | null; };
  harness_resolve_command_code: Record<string, never>;
  harness_resolve_configured: { provider: string; binaryPath: string; };
  harness_resolve_cursor: { overridePath?: string | null; };
  harness_resolve_devin: Record<string, never>;
  harness_resolve_fx: { overridePath?: string | null; };
  harness_resolve_grok: { overridePath?: string | null; };
  harness_resolve_hermes: Record<string, never>;
  harness_resolve_omp: { overridePath?: string | null; };
  harness_resolve_opencode: { overridePath?: string | null; };
  harness_resolve_pi: { overridePath?: string | null; };
  harness_runtime_binary_paths: { paths: Record<string, string>; };
  harness_spawn: { sessionId: string; command: string; args: string[]; cwd: string; account?: JsonRecord | null; binaryProvider?: string | null; binaryPath?: string | null; codexStore?: string | null; devinAskEdits?: boolean | null; };
  harness_sse_close: { sessionId: string; };
  harness_sse_open: { sessionId: string; url: string; headers?: Record<string, string> | null; };
  harness_stop_confirmed: { sessionId: string; };
  harness_update: { command: string; binaryProvider: string; binaryPath?: string | null; };
  harness_update_check_claim: Record<string, never>;
  harness_write: { sessionId: string; line: string; close?: boolean | null; };
  hide_window: Record<string, never>;
  home_dir: Record<string, never>;
  idle_hibernate_get: Record<string, never>;
  idle_hibernate_now: Record<string, never>;
  idle_hibernate_set: { armed: boolean; };
  inspect_paths: { paths: string[]; };
  jira_issue_comment: { key: string; body: string; };
  jira_issue_details: { key: string; };
  jira_issue_thread: { key: string; };
  jira_list_issues: { assignedToMe: boolean; state: string; projectIds: string[]; limit?: number | null; };
  jira_list_projects: Record<string, never>;
  jira_set_config: { site: string; email: string; token: string; };
  jira_status: Record<string, never>;
  linear_issue_comment: { id: string; body: string; parentId: string; };
  linear_issue_details: { id: string; };
  linear_issue_thread: { id: string; };
  linear_list_issues: { assignedToMe: boolean; state: string; teamIds: string[]; limit?: number | null; };
  linear_list_teams: Record<string, never>;
  linear_set_token: { token: string; };
  linear_status: Record<string, never>;
  list_dir: { path: string; };
  list_external_editors: Record<string, never>;
  list_project_files: { cwd: string; };
  list_skills: { cwd: string; disabledPaths?: string[] | null; };
  mcp_add: { cwd: string; provider: string; scope: string; name: string; config: string; };
  mcp_discover: { cwd: string; };
  mcp_provider_login: { cwd: string; provider: string; name: string; };
  mcp_set_enabled: { cwd: string; provider: string; scope: string; configPath: string; name: string; enabled: boolean; };
  mobile_cancel_invite: Record<string, never>;
  mobile_configure: { enabled: boolean; openRouter: boolean; remoteAddress: string; };
  mobile_invite: Record<string, never>;
  mobile_list_dir: { root: string; relative: string; };
  mobile_notifications_publish: { items: unknown; };
  mobile_pc_apps_add: { path: string; };
  mobile_pc_apps_list: Record<string, never>;
  mobile_pc_apps_remove: { id: string; };
  mobile_pc_apps_reset: Record<string, never>;
  mobile_pc_minimal_add: { exe: string; name: string; };
  mobile_pc_minimal_list: Record<string, never>;
  mobile_pc_minimal_remove: { exe: string; };
  mobile_pc_phone_stats: Record<string, never>;
  mobile_pc_ring: { start: boolean; };
  mobile_phone_files_list: { path?: string | null; offset?: number | null; };
  mobile_phone_files_send: { paths: string[]; };
  mobile_phone_notification_dismiss: { key: string; };
  mobile_phone_notifications_clear: Record<string, never>;
  mobile_phone_notifications_list: Record<string, never>;
  mobile_publish: { catalog: unknown; };
  mobile_push: { id: string; update: unknown; };
  mobile_read_text_file: { root: string; relative: string; };
  mobile_reply: { id: string; response: unknown; };
  mobile_revoke: { deviceId: string; };
  mobile_share_clear: Record<string, never>;
  mobile_share_list: Record<string, never>;
  mobile_share_mark: { ids: string[]; pinned?: boolean | null; saved?: boolean | null; };
  mobile_share_remove: { ids?: string[] | null; };
  mobile_share_send_clipboard: Record<string, never>;
  mobile_share_send_files: { paths: string[]; caption?: string | null; };
  mobile_share_send_text: { text: string; clipboard: boolean; open?: boolean | null; };
  mobile_share_set_limit: { limit: number; };
  mobile_share_storage: Record<string, never>;
  mobile_status: Record<string, never>;
  move_path: { from: string; destParent: string; };
  notes_delete: { id: string; };
  notes_get: { id: string; };
  notes_image_path: { asset: string; };
  notes_list: Record<string, never>;
  notes_save_image: { noteId: string; sourcePath: string; };
  notes_upsert: { note: JsonRecord; };
  notification_permission: Record<string, never>;
  omp_active_assistant_texts: { providerSessionId: string; };
  omp_session_interjections: { providerSessionId: string; };
  open_in_external_editor: { editorId: string; cwd: string; };
  open_new_window: Record<string, never>;
  open_notification_settings: Record<string, never>;
  open_path_with_default_app: { path: string; };
  orvo_load: { orvo: string; legacyProject?: string | null; };
  orvo_read: { orvo: string; legacyProject?: string | null; path: string; };
  orvo_save: { orvo: string; legacyProject?: string | null; path: string; text: string; expectedHash?: string | null; };
  orvo_session_find: { sessionId: string; query: string; };
  orvo_session_get: { sessionId: string; };
  orvo_session_page: { sessionId: string; before?: number | null; beforeBlockId?: string | null; aroundBlockId?: string | null; };
  orvo_session_upsert: { session: JsonRecord; afterBlockId?: string | null; fromBlockId?: string | null; blocksChanged: boolean; appendOnly: boolean; };
  perf_ping_db: Record<string, never>;
  perf_ping_main: Record<string, never>;
  perf_ping_pool: Record<string, never>;
  persist_wallpaper: { path: string; };
  process_monitor_stats: Record<string, never>;
  process_stop_tool: { rootId: string; rootPid: number; rootIdentity: string; pid: number; identity: string; };
  prompts_delete: { id: string; };
  prompts_list: Record<string, never>;
  prompts_mark_used: { id: string; };
  prompts_upsert: { prompt: JsonRecord; };
  provider_account_identity: { provider: string; accountId?: string | null; };
  provider_account_remove: { provider: string; accountId: string; };
  provider_cloud_list: { provider: string; accountId?: string | null; };
  provider_cloud_save: { session: JsonRecord; };
  provider_session_transfer: { provider: string; fromAccountId?: string | null; toAccountId?: string | null; providerSessionId: string; };
  provider_sessions_bind: { key: string; sessionId: string; cwd: string; accountId?: string | null; };
  provider_sessions_find: { provider: string; accountId?: string | null; request: JsonRecord; };
  provider_sessions_for_session: { sessionId: string; };
  provider_sessions_history: { key: string; provider: string; accountId?: string | null; end?: number | null; };
  provider_sessions_list: { provider: string; accountId?: string | null; includeArchived: boolean; limit: number; offset: number; };
  provider_sessions_resolve: { provider: string; accountId?: string | null; nativeId: string; };
  provider_sessions_set_archived: { key: string; archived: boolean; };
  provider_sessions_unbind: { sessionId: string; };
  provider_sessions_validate_source: { key: string; provider: string; accountId?: string | null; };
  pty_ack: { id: string; bytes: number; };
  pty_attach: { id: string; };
  pty_detach: { id: string; };
  pty_kill: { id: string; };
  pty_kill_all: Record<string, never>;
  pty_replay: { id: string; offset: number; };
  pty_resize: { id: string; cols: number; rows: number; };
  pty_spawn: { id: string; cwd: string; cols: number; rows: number; };
  pty_status: { id: string; };
  pty_write: { id: string; data: string; };
  quick_composer_ack: { id: string; };
  quick_composer_capture: Record<string, never>;
  quick_composer_dismiss: Record<string, never>;
  quick_composer_fit: { height: number; };
  quick_composer_prepare: Record<string, never>;
  quick_composer_release_capture: { paths: string[]; };
  quick_composer_set_enabled: { enabled: boolean; shortcut?: string | null; };
  quick_composer_submit: { request: JsonRecord; };
  quick_composer_take: Record<string, never>;
  quick_git_complete: { id: string; choice?: unknown | null; restoreFocus: boolean; };
  quick_git_fit: { id: string; height: number; };
  quick_git_open: { request: JsonRecord; };
  quick_git_state: Record<string, never>;
  quit_decision: { id: number; confirmed: boolean; };
  quit_poll_reply: { id: number; inFlight: number; };
  quit_ready: { id: number; persisted: boolean; };
  read_binary_file: { path: string; };
  read_external_transcript: { source: string; sessionId: string; };
  read_file_base64: { path: string; };
  read_file_preview: { path: string; maxLines: number; startLine?: number | null; };
  read_project_image: { root: string; path: string; };
  read_project_image_file: { path: string; cwd: string; };
  read_text_file: { path: string; };
  read_wallpaper_base64: { path: string; };
  reminder_clear: { sessionIds: string[]; expectedDueAt?: number | null; };
  reminder_configure: { preferences: JsonRecord; };
  reminder_list: Record<string, never>;
  reminder_open: { sessionId: string; dueAt: number; };
  reminder_register_window: { sessionIds: string[]; };
  reminder_set: { sessionIds: string[]; dueAt: number; };
  reminder_take_open: Record<string, never>;
  remote_connect: { name: string; url: string; token: string; };
  remote_disconnect: { machineId: string; };
  remote_machines: Record<string, never>;
  remote_request: { machineId: string; method: string; params: unknown; };
  remote_ssh_answer: { jobId: string; promptId: string; answer: string; };
  remote_ssh_begin: { target: string; name: string; port?: number | null; };
  remote_ssh_cancel: { jobId: string; };
  remote_ssh_poll: { jobId: string; };
  remote_ssh_reconnect: { machineId: string; upgrade?: boolean | null; };
  remove_chat_background: Record<string, never>;
  remove_project_chat_background: { project: string; };
  remove_project_logo: { project: string; };
  rename_path: { path: string; name: string; };
  request_notification_permission: Record<string, never>;
  resolve_project_location: { path: string; identity?: string | null; };
  resource_processes: Record<string, never>;
  resource_stop_tool: { pid: number; identity: string; };
  resource_usage: Record<string, never>;
  retain_managed_wallpaper: { path?: string | null; };
  reveal_path: { path: string; };
  save_chat_background: { sourcePath: string; };
  save_generated_image: { data: string; name: string; };
  save_project_chat_background: { project: string; sourcePath: string; };
  save_project_logo: { project: string; sourcePath: string; };
  scan_external_sessions: { sinceDays: number; limit: number; };
  search_project: { options: JsonRecord; };
  session_board_hide: { cards: JsonRecord[]; hidden: boolean; };
  session_board_list: Record<string, never>;
  session_board_remove: { sessionId: string; };
  session_board_upsert: { card: JsonRecord; };
  session_checkpoint_apply: { sessionId: string; fromCwd: string; toCwd: string; };
  session_checkpoint_begin_turn: { sessionId: string; cwd: string; turnId: string; editedPaths?: string[] | null; };
  session_checkpoint_capture: { sessionId: string; cwd: string; paths: string[]; };
  session_checkpoint_cleanup_safe: { sessionId: string; cwd: string; };
  session_checkpoint_ensure: { sessionId: string; cwd: string; };
  session_checkpoint_file_diff: { sessionId: string; cwd: string; relative: string; };
  session_checkpoint_finish_turn: { sessionId: string; cwd: string; turnId: string; };
  session_checkpoint_forget: { sessionId: string; };
  session_checkpoint_keep: { sessionId: string; cwd: string; relative?: string | null; };
  session_checkpoint_prepare: { sessionId: string; cwd: string; paths: string[]; };
  session_checkpoint_status: { sessionId: string; cwd: string; editedPaths?: string[] | null; };
  session_checkpoint_undo: { sessionId: string; cwd: string; relative?: string | null; };
  session_delete: { sessionId: string; imagePaths: string[]; };
  session_get: { sessionId: string; };
  session_list_by_project: { cwd: string; };
  session_list_in_flight: Record<string, never>;
  session_list_linked: Record<string, never>;
  session_list_scratch: Record<string, never>;
  session_list_sidechats: Record<string, never>;
  session_metadata_list: Record<string, never>;
  session_metadata_upsert: { metadata: JsonRecord; };
  session_panel_get: { sessionId: string; };
  session_panel_save: { panel: JsonRecord; };
  session_rebase_project: { fromCwd: string; toCwd: string; };
  session_search: { options: JsonRecord; };
  session_set_archived: { sessionId: string; archived: boolean; };
  session_set_in_flight: { sessions: JsonRecord[]; };
  session_set_linked_work_item: { sessionId: string; linkedWorkItem?: unknown | null; };
  session_set_pinned: { sessionId: string; pinned: boolean; };
  session_take_in_flight: Record<string, never>;
  session_tool_detail: { sessionId: string; blockId: string; stepId?: string | null; };
  session_upsert: { session: JsonRecord; };
  set_dock_badge: { count: number; };
  set_trackpad_zoom_enabled: { enabled: boolean; };
  set_traffic_lights_visible: { visible: boolean; };
  set_window_background_blur: { radius: number; };
  set_window_glass_enabled: { enabled: boolean; background: JsonRecord; opacity?: number | null; };
  share_bar_hide: Record<string, never>;
  share_bar_set_enabled: { enabled: boolean; shortcut?: string | null; };
  show_notification: { sessionId: string; title: string; subtitle: string; body: string; sound: boolean; };
  stage_window_transfer: { payload: string; };
  startup_launch_get: Record<string, never>;
  startup_launch_set: { on: boolean; };
  stat_files: { paths: string[]; };
  take_webview_recovery: Record<string, never>;
  take_window_transfer: Record<string, never>;
  tasks_delete: { id: string; };
  tasks_get: { id: string; };
  tasks_list: Record<string, never>;
  tasks_upsert: { task: JsonRecord; };
  workspace_get_snapshot: Record<string, never>;
  workspace_set_snapshot: { snapshot: unknown; };
  write_attachment: { name: string; data: string; };
  write_base64_file: { path: string; data: string; };
  write_text_file: { path: string; content: string; };
  zen_window_enter: { remembered?: JsonRecord | null; smooth: boolean; };
  zen_window_exit: { restore: JsonRecord; smooth: boolean; };
  zen_window_narrow: { widen: JsonRecord; smooth: boolean; };
  zen_window_pin: { on: boolean; };
  zen_window_widen: { minWidth: number; smooth: boolean; };
}

export type CommandName = keyof CommandArgs;

/** The commands whose arguments may all be left out. */
export type CommandWithoutArgs = {
  [K in CommandName]: {} extends CommandArgs[K] ? K : never;
}[CommandName];

export const COMMAND_NAMES: readonly CommandName[] = [
  "activity_agent_configure",
  "activity_agent_retry",
  "activity_agent_status",
  "activity_list",
  "activity_period_summarize",
  "activity_period_summary",
  "activity_phone_summary",
  "activity_record",
  "activity_watch_summary",
  "allow_video_stream",
  "antigravity_cli_agents",
  "antigravity_helper_directory",
  "app_cli_path",
  "artifacts_delete",
  "artifacts_get",
  "artifacts_list",
  "artifacts_upsert",
  "aside_link_attach",
  "aside_link_configure",
  "aside_link_detach",
  "aside_link_finish",
  "aside_link_project",
  "aside_link_push",
  "aside_link_status",
  "aside_link_write_models",
  "attachment_storage_delete",
  "attachment_storage_scan",
  "automation_run_now",
  "automation_run_update",
  "automation_runs_list",
  "automation_runs_recover",
  "automations_claim_due",
  "automations_claim_event",
  "automations_delete",
  "automations_list",
  "automations_upsert",
  "azure_devops_list_todos",
  "azure_devops_list_work_items",
  "azure_devops_mr_diff",
  "azure_devops_repo",
  "azure_devops_set_config",
  "azure_devops_status",
  "azure_devops_work_item_comment",
  "azure_devops_work_item_details",
  "azure_devops_work_item_thread",
  "browser_close",
  "browser_context_element",
  "browser_devtools",
  "browser_history",
  "browser_local_servers",
  "browser_open",
  "browser_page_action",
  "browser_pick",
  "browser_preload",
  "browser_response_body",
  "browser_screenshot",
  "browser_select",
  "browser_set_bounds",
  "browser_set_visible",
  "browser_zoom",
  "cancel_project_search",
  "cancel_session_search",
  "canonicalize_project_image_path",
  "claude_copy_session",
  "claude_interactive_attachments",
  "claude_interactive_park",
  "claude_interactive_poll",
  "claude_interactive_reply",
  "claude_interactive_send",
  "claude_interactive_start",
  "claude_interactive_stop",
  "claude_interactive_submit",
  "claude_interactive_terminal",
  "claude_mcp_add",
  "claude_mcp_list",
  "claude_mcp_remove",
  "claude_shell_commands",
  "clear_managed_wallpaper",
  "clickup_create_task",
  "clickup_disconnect",
  "clickup_download_attachment",
  "clickup_list",
  "clickup_list_members",
  "clickup_me",
  "clickup_post_comment",
  "clickup_save_attachment",
  "clickup_set_token",
  "clickup_status",
  "clickup_task",
  "clickup_task_details",
  "clickup_tasks",
  "clickup_update_task",
  "clickup_upload_attachment",
  "clipboard_file_paths",
  "clipboard_image",
  "clone_repo",
  "codex_orvo_store_copy",
  "codex_orvo_store_prepare",
  "codex_orvo_store_restore_agent_state",
  "command_code_helper_directory",
  "command_code_model_catalog",
  "control_attach_worker",
  "control_authorize_turn",
  "control_disable",
  "control_enable",
  "control_load",
  "control_reply",
  "control_revoke_app_access",
  "control_save",
  "control_scopes",
  "control_turn_finished",
  "control_write_path",
  "copy_file_to_clipboard",
  "copy_path",
  "create_path",
  "cursor_subagent_runs",
  "cursor_tool_calls",
  "debug_inspector_local_evidence",
  "debug_inspector_session_identity",
  "default_cwd",
  "delete_generated_images",
  "delete_path",
  "destroy_window",
  "detect_project_logo",
  "ensure_scratch_chat",
  "ensure_whiteboard_dir",
  "fetch_claude_usage",
  "fetch_command_code_usage",
  "fetch_devin_usage",
  "fetch_inbox_media",
  "fetch_link_preview",
  "fetch_opencode_go_usage",
  "fetch_pi_usage",
  "forget_logo_file",
  "git_branches",
  "git_checkout",
  "git_commit",
  "git_commit_file_diff",
  "git_commit_files",
  "git_create_branch",
  "git_diff_files",
  "git_diff_index",
  "git_diff_stats",
  "git_discard_all",
  "git_discard_file",
  "git_file_diff",
  "git_github_check_details",
  "git_github_pr_action",
  "git_github_pr_checks",
  "git_github_pr_diff",
  "git_github_repo",
  "git_github_repositories",
  "git_github_status",
  "git_github_work_item",
  "git_github_work_item_comment",
  "git_github_work_item_details",
  "git_github_work_item_thread",
  "git_github_work_items",
  "git_head_message",
  "git_history",
  "git_locate_files",
  "git_nested_repos",
  "git_orchestration_branch_remove",
  "git_orchestration_worktree_create",
  "git_orchestration_worktree_remove",
  "git_pr_create",
  "git_pr_status",
  "git_pull",
  "git_push",
  "git_range_context",
  "git_stage_all",
  "git_stage_contents",
  "git_stage_file",
  "git_staged_context",
  "git_stash",
  "git_sync",
  "git_unstage_all",
  "git_unstage_file",
  "git_worktree_check_remove",
  "git_worktree_create",
  "git_worktree_remove",
  "git_worktree_rename_branch",
  "git_worktrees",
  "github_orvex_star_status",
  "github_star_orvex",
  "gitlab_list_todos",
  "gitlab_list_work_items",
  "gitlab_mr_diff",
  "gitlab_repo",
  "gitlab_set_config",
  "gitlab_status",
  "gitlab_work_item_comment",
  "gitlab_work_item_details",
  "gitlab_work_item_thread",
  "harness_exec",
  "harness_free_port",
  "harness_http",
  "harness_kill",
  "harness_kill_all",
  "harness_latest_version",
  "harness_probe_provider",
  "harness_resolve_antigravity_cli",
  "harness_resolve_claude",
  "harness_resolve_cline",
  "harness_resolve_codex",
  "harness_resolve_command_code",
  "harness_resolve_configured",
  "harness_resolve_cursor",
  "harness_resolve_devin",
  "harness_resolve_fx",
  "harness_resolve_grok",
  "harness_resolve_hermes",
  "harness_resolve_omp",
  "harness_resolve_opencode",
  "harness_resolve_pi",
  "harness_runtime_binary_paths",
  "harness_spawn",
  "harness_sse_close",
  "harness_sse_open",
  "harness_stop_confirmed",
  "harness_update",
  "harness_update_check_claim",
  "harness_write",
  "hide_window",
  "home_dir",
  "idle_hibernate_get",
  "idle_hibernate_now",
  "idle_hibernate_set",
  "inspect_paths",
  "jira_issue_comment",
  "jira_issue_details",
  "jira_issue_thread",
  "jira_list_issues",
  "jira_list_projects",
  "jira_set_config",
  "jira_status",
  "linear_issue_comment",
  "linear_issue_details",
  "linear_issue_thread",
  "linear_list_issues",
  "linear_list_teams",
  "linear_set_token",
  "linear_status",
  "list_dir",
  "list_external_editors",
  "list_project_files",
  "list_skills",
  "mcp_add",
  "mcp_discover",
  "mcp_provider_login",
  "mcp_set_enabled",
  "mobile_cancel_invite",
  "mobile_configure",
  "mobile_invite",
  "mobile_list_dir",
  "mobile_notifications_publish",
  "mobile_pc_apps_add",
  "mobile_pc_apps_list",
  "mobile_pc_apps_remove",
  "mobile_pc_apps_reset",
  "mobile_pc_minimal_add",
  "mobile_pc_minimal_list",
  "mobile_pc_minimal_remove",
  "mobile_pc_phone_stats",
  "mobile_pc_ring",
  "mobile_phone_files_list",
  "mobile_phone_files_send",
  "mobile_phone_notification_dismiss",
  "mobile_phone_notifications_clear",
  "mobile_phone_notifications_list",
  "mobile_publish",
  "mobile_push",
  "mobile_read_text_file",
  "mobile_reply",
  "mobile_revoke",
  "mobile_share_clear",
  "mobile_share_list",
  "mobile_share_mark",
  "mobile_share_remove",
  "mobile_share_send_clipboard",
  "mobile_share_send_files",
  "mobile_share_send_text",
  "mobile_share_set_limit",
  "mobile_share_storage",
  "mobile_status",
  "move_path",
  "notes_delete",
  "notes_get",
  "notes_image_path",
  "notes_list",
  "notes_save_image",
  "notes_upsert",
  "notification_permission",
  "omp_active_assistant_texts",
  "omp_session_interjections",
  "open_in_external_editor",
  "open_new_window",
  "open_notification_settings",
  "open_path_with_default_app",
  "orvo_load",
  "orvo_read",
  "orvo_save",
  "orvo_session_find",
  "orvo_session_get",
  "orvo_session_page",
  "orvo_session_upsert",
  "perf_ping_db",
  "perf_ping_main",
  "perf_ping_pool",
  "persist_wallpaper",
  "process_monitor_stats",
  "process_stop_tool",
  "prompts_delete",
  "prompts_list",
  "prompts_mark_used",
  "prompts_upsert",
  "provider_account_identity",
  "provider_account_remove",
  "provider_cloud_list",
  "provider_cloud_save",
  "provider_session_transfer",
  "provider_sessions_bind",
  "provider_sessions_find",
  "provider_sessions_for_session",
  "provider_sessions_history",
  "provider_sessions_list",
  "provider_sessions_resolve",
  "provider_sessions_set_archived",
  "provider_sessions_unbind",
  "provider_sessions_validate_source",
  "pty_ack",
  "pty_attach",
  "pty_detach",
  "pty_kill",
  "pty_kill_all",
  "pty_replay",
  "pty_resize",
  "pty_spawn",
  "pty_status",
  "pty_write",
  "quick_composer_ack",
  "quick_composer_capture",
  "quick_composer_dismiss",
  "quick_composer_fit",
  "quick_composer_prepare",
  "quick_composer_release_capture",
  "quick_composer_set_enabled",
  "quick_composer_submit",
  "quick_composer_take",
  "quick_git_complete",
  "quick_git_fit",
  "quick_git_open",
  "quick_git_state",
  "quit_decision",
  "quit_poll_reply",
  "quit_ready",
  "read_binary_file",
  "read_external_transcript",
  "read_file_base64",
  "read_file_preview",
  "read_project_image",
  "read_project_image_file",
  "read_text_file",
  "read_wallpaper_base64",
  "reminder_clear",
  "reminder_configure",
  "reminder_list",
  "reminder_open",
  "reminder_register_window",
  "reminder_set",
  "reminder_take_open",
  "remote_connect",
  "remote_disconnect",
  "remote_machines",
  "remote_request",
  "remote_ssh_answer",
  "remote_ssh_begin",
  "remote_ssh_cancel",
  "remote_ssh_poll",
  "remote_ssh_reconnect",
  "remove_chat_background",
  "remove_project_chat_background",
  "remove_project_logo",
  "rename_path",
  "request_notification_permission",
  "resolve_project_location",
  "resource_processes",
  "resource_stop_tool",
  "resource_usage",
  "retain_managed_wallpaper",
  "reveal_path",
  "save_chat_background",
  "save_generated_image",
  "save_project_chat_background",
  "save_project_logo",
  "scan_external_sessions",
  "search_project",
  "session_board_hide",
  "session_board_list",
  "session_board_remove",
  "session_board_upsert",
  "session_checkpoint_apply",
  "session_checkpoint_begin_turn",
  "session_checkpoint_capture",
  "session_checkpoint_cleanup_safe",
  "session_checkpoint_ensure",
  "session_checkpoint_file_diff",
  "session_checkpoint_finish_turn",
  "session_checkpoint_forget",
  "session_checkpoint_keep",
  "session_checkpoint_prepare",
  "session_checkpoint_status",
  "session_checkpoint_undo",
  "session_delete",
  "session_get",
  "session_list_by_project",
  "session_list_in_flight",
  "session_list_linked",
  "session_list_scratch",
  "session_list_sidechats",
  "session_metadata_list",
  "session_metadata_upsert",
  "session_panel_get",
  "session_panel_save",
  "session_rebase_project",
  "session_search",
  "session_set_archived",
  "session_set_in_flight",
  "session_set_linked_work_item",
  "session_set_pinned",
  "session_take_in_flight",
  "session_tool_detail",
  "session_upsert",
  "set_dock_badge",
  "set_trackpad_zoom_enabled",
  "set_traffic_lights_visible",
  "set_window_background_blur",
  "set_window_glass_enabled",
  "share_bar_hide",
  "share_bar_set_enabled",
  "show_notification",
  "stage_window_transfer",
  "startup_launch_get",
  "startup_launch_set",
  "stat_files",
  "take_webview_recovery",
  "take_window_transfer",
  "tasks_delete",
  "tasks_get",
  "tasks_list",
  "tasks_upsert",
  "workspace_get_snapshot",
  "workspace_set_snapshot",
  "write_attachment",
  "write_base64_file",
  "write_text_file",
  "zen_window_enter",
  "zen_window_exit",
  "zen_window_narrow",
  "zen_window_pin",
  "zen_window_widen",
];

/** The framework's own commands, outside the table. */
export type PluginCommandName = `plugin:${string}`;

/**
 * invoke(name, args): one signature per command, so that a misspelt name
 * or argument key, or a value of the wrong type, fails the type check.
 * The type argument names the expected answer.
 */
export interface Invoke {
  <T = unknown>(name: "activity_agent_configure", args: CommandArgs["activity_agent_configure"]): Promise<T>;
  <T = unknown>(name: "activity_agent_retry", args?: CommandArgs["activity_agent_retry"]): Promise<T>;
  <T = unknown>(name: "activity_agent_status", args?: CommandArgs["activity_agent_status"]): Promise<T>;
  <T = unknown>(name: "activity_list", args: CommandArgs["activity_list"]): Promise<T>;
  <T = unknown>(name: "activity_period_summarize", args: CommandArgs["activity_period_summarize"]): Promise<T>;
  <T = unknown>(name: "activity_period_summary", args: CommandArgs["activity_period_summary"]): Promise<T>;
  <T = unknown>(name: "activity_phone_summary", args: CommandArgs["activity_phone_summary"]): Promise<T>;
  <T = unknown>(name: "activity_record", args: CommandArgs["activity_record"]): Promise<T>;
  <T = unknown>(name: "activity_watch_summary", args: CommandArgs["activity_watch_summary"]): Promise<T>;
  <T = unknown>(name: "allow_video_stream", args: CommandArgs["allow_video_stream"]): Promise<T>;
  <T = unknown>(name: "antigravity_cli_agents", args: CommandArgs["antigravity_cli_agents"]): Promise<T>;
  <T = unknown>(name: "antigravity_helper_directory", args?: CommandArgs["antigravity_helper_directory"]): Promise<T>;
  <T = unknown>(name: "app_cli_path", args?: CommandArgs["app_cli_path"]): Promise<T>;
  <T = unknown>(name: "artifacts_delete", args: CommandArgs["artifacts_delete"]): Promise<T>;
  <T = unknown>(name: "artifacts_get", args: CommandArgs["artifacts_get"]): Promise<T>;
  <T = unknown>(name: "artifacts_list", args?: CommandArgs["artifacts_list"]): Promise<T>;
  <T = unknown>(name: "artifacts_upsert", args: CommandArgs["artifacts_upsert"]): Promise<T>;
  <T = unknown>(name: "aside_link_attach", args: CommandArgs["aside_link_attach"]): Promise<T>;
  <T = unknown>(name: "aside_link_configure", args: CommandArgs["aside_link_configure"]): Promise<T>;
  <T = unknown>(name: "aside_link_detach", args?: CommandArgs["aside_link_detach"]): Promise<T>;
  <T = unknown>(name: "aside_link_finish", args: CommandArgs["aside_link_finish"]): Promise<T>;
  <T = unknown>(name: "aside_link_project", args?: CommandArgs["aside_link_project"]): Promise<T>;
  <T = unknown>(name: "aside_link_push", args: CommandArgs["aside_link_push"]): Promise<T>;
  <T = unknown>(name: "aside_link_status", args?: CommandArgs["aside_link_status"]): Promise<T>;
  <T = unknown>(name: "aside_link_write_models", args: CommandArgs["aside_link_write_models"]): Promise<T>;
  <T = unknown>(name: "attachment_storage_delete", args: CommandArgs["attachment_storage_delete"]): Promise<T>;
  <T = unknown>(name: "attachment_storage_scan", args?: CommandArgs["attachment_storage_scan"]): Promise<T>;
  <T = unknown>(name: "automation_run_now", args: CommandArgs["automation_run_now"]): Promise<T>;
  <T = unknown>(name: "automation_run_update", args: CommandArgs["automation_run_update"]): Promise<T>;
  <T = unknown>(name: "automation_runs_list", args: CommandArgs["automation_runs_list"]): Promise<T>;
  <T = unknown>(name: "automation_runs_recover", args: CommandArgs["automation_runs_recover"]): Promise<T>;
  <T = unknown>(name: "automations_claim_due", args: CommandArgs["automations_claim_due"]): Promise<T>;
  <T = unknown>(name: "automations_claim_event", args: CommandArgs["automations_claim_event"]): Promise<T>;
  <T = unknown>(name: "automations_delete", args: CommandArgs["automations_delete"]): Promise<T>;
  <T = unknown>(name: "automations_list", args?: CommandArgs["automations_list"]): Promise<T>;
  <T = unknown>(name: "automations_upsert", args: CommandArgs["automations_upsert"]): Promise<T>;
  <T = unknown>(name: "azure_devops_list_todos", args: CommandArgs["azure_devops_list_todos"]): Promise<T>;
  <T = unknown>(name: "azure_devops_list_work_items", args: CommandArgs["azure_devops_list_work_items"]): Promise<T>;
  <T = unknown>(name: "azure_devops_mr_diff", args: CommandArgs["azure_devops_mr_diff"]): Promise<T>;
  <T = unknown>(name: "azure_devops_repo", args: CommandArgs["azure_devops_repo"]): Promise<T>;
  <T = unknown>(name: "azure_devops_set_config", args: CommandArgs["azure_devops_set_config"]): Promise<T>;
  <T = unknown>(name: "azure_devops_status", args?: CommandArgs["azure_devops_status"]): Promise<T>;
  <T = unknown>(name: "azure_devops_work_item_comment", args: CommandArgs["azure_devops_work_item_comment"]): Promise<T>;
  <T = unknown>(name: "azure_devops_work_item_details", args: CommandArgs["azure_devops_work_item_details"]): Promise<T>;
  <T = unknown>(name: "azure_devops_work_item_thread", args: CommandArgs["azure_devops_work_item_thread"]): Promise<T>;
  <T = unknown>(name: "browser_close", args?: CommandArgs["browser_close"]): Promise<T>;
  <T = unknown>(name: "browser_context_element", args: CommandArgs["browser_context_element"]): Promise<T>;
  <T = unknown>(name: "browser_devtools", args: CommandArgs["browser_devtools"]): Promise<T>;
  <T = unknown>(name: "browser_history", args: CommandArgs["browser_history"]): Promise<T>;
  <T = unknown>(name: "browser_local_servers", args?: CommandArgs["browser_local_servers"]): Promise<T>;
  <T = unknown>(name: "browser_open", args: CommandArgs["browser_open"]): Promise<T>;
  <T = unknown>(name: "browser_page_action", args: CommandArgs["browser_page_action"]): Promise<T>;
  <T = unknown>(name: "browser_pick", args: CommandArgs["browser_pick"]): Promise<T>;
  <T = unknown>(name: "browser_preload", args: CommandArgs["browser_preload"]): Promise<T>;
  <T = unknown>(name: "browser_response_body", args: CommandArgs["browser_response_body"]): Promise<T>;
  <T = unknown>(name: "browser_screenshot", args: CommandArgs["browser_screenshot"]): Promise<T>;
  <T = unknown>(name: "browser_select", args: CommandArgs["browser_select"]): Promise<T>;
  <T = unknown>(name: "browser_set_bounds", args: CommandArgs["browser_set_bounds"]): Promise<T>;
  <T = unknown>(name: "browser_set_visible", args: CommandArgs["browser_set_visible"]): Promise<T>;
  <T = unknown>(name: "browser_zoom", args: CommandArgs["browser_zoom"]): Promise<T>;
  <T = unknown>(name: "cancel_project_search", args: CommandArgs["cancel_project_search"]): Promise<T>;
  <T = unknown>(name: "cancel_session_search", args: CommandArgs["cancel_session_search"]): Promise<T>;
  <T = unknown>(name: "canonicalize_project_image_path", args: CommandArgs["canonicalize_project_image_path"]): Promise<T>;
  <T = unknown>(name: "claude_copy_session", args: CommandArgs["claude_copy_session"]): Promise<T>;
  <T = unknown>(name: "claude_interactive_attachments", args: CommandArgs["claude_interactive_attachments"]): Promise<T>;
  <T = unknown>(name: "claude_interactive_park", args: CommandArgs["claude_interactive_park"]): Promise<T>;
  <T = unknown>(name: "claude_interactive_poll", args: CommandArgs["claude_interactive_poll"]): Promise<T>;
  <T = unknown>(name: "claude_interactive_reply", args: CommandArgs["claude_interactive_reply"]): Promise<T>;
  <T = unknown>(name: "claude_interactive_send", args: CommandArgs["claude_interactive_send"]): Promise<T>;
  <T = unknown>(name: "claude_interactive_start", args: CommandArgs["claude_interactive_start"]): Promise<T>;
  <T = unknown>(name: "claude_interactive_stop", args: CommandArgs["claude_interactive_stop"]): Promise<T>;
  <T = unknown>(name: "claude_interactive_submit", args: CommandArgs["claude_interactive_submit"]): Promise<T>;
  <T = unknown>(name: "claude_interactive_terminal", args: CommandArgs["claude_interactive_terminal"]): Promise<T>;
  <T = unknown>(name: "claude_mcp_add", args: CommandArgs["claude_mcp_add"]): Promise<T>;
  <T = unknown>(name: "claude_mcp_list", args: CommandArgs["claude_mcp_list"]): Promise<T>;
  <T = unknown>(name: "claude_mcp_remove", args: CommandArgs["claude_mcp_remove"]): Promise<T>;
  <T = unknown>(name: "claude_shell_commands", args: CommandArgs["claude_shell_commands"]): Promise<T>;
  <T = unknown>(name: "clear_managed_wallpaper", args?: CommandArgs["clear_managed_wallpaper"]): Promise<T>;
  <T = unknown>(name: "clickup_create_task", args: CommandArgs["clickup_create_task"]): Promise<T>;
  <T = unknown>(name: "clickup_disconnect", args?: CommandArgs["clickup_disconnect"]): Promise<T>;
  <T = unknown>(name: "clickup_download_attachment", args: CommandArgs["clickup_download_attachment"]): Promise<T>;
  <T = unknown>(name: "clickup_list", args: CommandArgs["clickup_list"]): Promise<T>;
  <T = unknown>(name: "clickup_list_members", args: CommandArgs["clickup_list_members"]): Promise<T>;
  <T = unknown>(name: "clickup_me", args?: CommandArgs["clickup_me"]): Promise<T>;
  <T = unknown>(name: "clickup_post_comment", args: CommandArgs["clickup_post_comment"]): Promise<T>;
  <T = unknown>(name: "clickup_save_attachment", args: CommandArgs["clickup_save_attachment"]): Promise<T>;
  <T = unknown>(name: "clickup_set_token", args: CommandArgs["clickup_set_token"]): Promise<T>;
  <T = unknown>(name: "clickup_status", args?: CommandArgs["clickup_status"]): Promise<T>;
  <T = unknown>(name: "clickup_task", args: CommandArgs["clickup_task"]): Promise<T>;
  <T = unknown>(name: "clickup_task_details", args: CommandArgs["clickup_task_details"]): Promise<T>;
  <T = unknown>(name: "clickup_tasks", args: CommandArgs["clickup_tasks"]): Promise<T>;
  <T = unknown>(name: "clickup_update_task", args: CommandArgs["clickup_update_task"]): Promise<T>;
  <T = unknown>(name: "clickup_upload_attachment", args: CommandArgs["clickup_upload_attachment"]): Promise<T>;
  <T = unknown>(name: "clipboard_file_paths", args?: CommandArgs["clipboard_file_paths"]): Promise<T>;
  <T = unknown>(name: "clipboard_image", args?: CommandArgs["clipboard_image"]): Promise<T>;
  <T = unknown>(name: "clone_repo", args: CommandArgs["clone_repo"]): Promise<T>;
  <T = unknown>(name: "codex_orvo_store_copy", args: CommandArgs["codex_orvo_store_copy"]): Promise<T>;
  <T = unknown>(name: "codex_orvo_store_prepare", args?: CommandArgs["codex_orvo_store_prepare"]): Promise<T>;
  <T = unknown>(name: "codex_orvo_store_restore_agent_state", args: CommandArgs["codex_orvo_store_restore_agent_state"]): Promise<T>;
  <T = unknown>(name: "command_code_helper_directory", args?: CommandArgs["command_code_helper_directory"]): Promise<T>;
  <T = unknown>(name: "command_code_model_catalog", args?: CommandArgs["command_code_model_catalog"]): Promise<T>;
  <T = unknown>(name: "control_attach_worker", args: CommandArgs["control_attach_worker"]): Promise<T>;
  <T = unknown>(name: "control_authorize_turn", args: CommandArgs["control_authorize_turn"]): Promise<T>;
  <T = unknown>(name: "control_disable", args: CommandArgs["control_disable"]): Promise<T>;
  <T = unknown>(name: "control_enable", args: CommandArgs["control_enable"]): Promise<T>;
  <T = unknown>(name: "control_load", args: CommandArgs["control_load"]): Promise<T>;
  <T = unknown>(name: "control_reply", args: CommandArgs["control_reply"]): Promise<T>;
  <T = unknown>(name: "control_revoke_app_access", args: CommandArgs["control_revoke_app_access"]): Promise<T>;
  <T = unknown>(name: "control_save", args: CommandArgs["control_save"]): Promise<T>;
  <T = unknown>(name: "control_scopes", args: CommandArgs["control_scopes"]): Promise<T>;
  <T = unknown>(name: "control_turn_finished", args: CommandArgs["control_turn_finished"]): Promise<T>;
  <T = unknown>(name: "control_write_path", args: CommandArgs["control_write_path"]): Promise<T>;
  <T = unknown>(name: "copy_file_to_clipboard", args: CommandArgs["copy_file_to_clipboard"]): Promise<T>;
  <T = unknown>(name: "copy_path", args: CommandArgs["copy_path"]): Promise<T>;
  <T = unknown>(name: "create_path", args: CommandArgs["create_path"]): Promise<T>;
  <T = unknown>(name: "cursor_subagent_runs", args: CommandArgs["cursor_subagent_runs"]): Promise<T>;
  <T = unknown>(name: "cursor_tool_calls", args: CommandArgs["cursor_tool_calls"]): Promise<T>;
  <T = unknown>(name: "debug_inspector_local_evidence", args: CommandArgs["debug_inspector_local_evidence"]): Promise<T>;
  <T = unknown>(name: "debug_inspector_session_identity", args: CommandArgs["debug_inspector_session_identity"]): Promise<T>;
  <T = unknown>(name: "default_cwd", args?: CommandArgs["default_cwd"]): Promise<T>;
  <T = unknown>(name: "delete_generated_images", args: CommandArgs["delete_generated_images"]): Promise<T>;
  <T = unknown>(name: "delete_path", args: CommandArgs["delete_path"]): Promise<T>;
  <T = unknown>(name: "destroy_window", args?: CommandArgs["destroy_window"]): Promise<T>;
  <T = unknown>(name: "detect_project_logo", args: CommandArgs["detect_project_logo"]): Promise<T>;
  <T = unknown>(name: "ensure_scratch_chat", args: CommandArgs["ensure_scratch_chat"]): Promise<T>;
  <T = unknown>(name: "ensure_whiteboard_dir", args?: CommandArgs["ensure_whiteboard_dir"]): Promise<T>;
  <T = unknown>(name: "fetch_claude_usage", args?: CommandArgs["fetch_claude_usage"]): Promise<T>;
  <T = unknown>(name: "fetch_command_code_usage", args?: CommandArgs["fetch_command_code_usage"]): Promise<T>;
  <T = unknown>(name: "fetch_devin_usage", args: CommandArgs["fetch_devin_usage"]): Promise<T>;
  <T = unknown>(name: "fetch_inbox_media", args: CommandArgs["fetch_inbox_media"]): Promise<T>;
  <T = unknown>(name: "fetch_link_preview", args: CommandArgs["fetch_link_preview"]): Promise<T>;
  <T = unknown>(name: "fetch_opencode_go_usage", args?: CommandArgs["fetch_opencode_go_usage"]): Promise<T>;
  <T = unknown>(name: "fetch_pi_usage", args: CommandArgs["fetch_pi_usage"]): Promise<T>;
  <T = unknown>(name: "forget_logo_file", args: CommandArgs["forget_logo_file"]): Promise<T>;
  <T = unknown>(name: "git_branches", args: CommandArgs["git_branches"]): Promise<T>;
  <T = unknown>(name: "git_checkout", args: CommandArgs["git_checkout"]): Promise<T>;
  <T = unknown>(name: "git_commit", args: CommandArgs["git_commit"]): Promise<T>;
  <T = unknown>(name: "git_commit_file_diff", args: CommandArgs["git_commit_file_diff"]): Promise<T>;
  <T = unknown>(name: "git_commit_files", args: CommandArgs["git_commit_files"]): Promise<T>;
  <T = unknown>(name: "git_create_branch", args: CommandArgs["git_create_branch"]): Promise<T>;
  <T = unknown>(name: "git_diff_files", args: CommandArgs["git_diff_files"]): Promise<T>;
  <T = unknown>(name: "git_diff_index", args: CommandArgs["git_diff_index"]): Promise<T>;
  <T = unknown>(name: "git_diff_stats", args: CommandArgs["git_diff_stats"]): Promise<T>;
  <T = unknown>(name: "git_discard_all", args: CommandArgs["git_discard_all"]): Promise<T>;
  <T = unknown>(name: "git_discard_file", args: CommandArgs["git_discard_file"]): Promise<T>;
  <T = unknown>(name: "git_file_diff", args: CommandArgs["git_file_diff"]): Promise<T>;
  <T = unknown>(name: "git_github_check_details", args: CommandArgs["git_github_check_details"]): Promise<T>;
  <T = unknown>(name: "git_github_pr_action", args: CommandArgs["git_github_pr_action"]): Promise<T>;
  <T = unknown>(name: "git_github_pr_checks", args: CommandArgs["git_github_pr_checks"]): Promise<T>;
  <T = unknown>(name: "git_github_pr_diff", args: CommandArgs["git_github_pr_diff"]): Promise<T>;
  <T = unknown>(name: "git_github_repo", args: CommandArgs["git_github_repo"]): Promise<T>;
  <T = unknown>(name: "git_github_repositories", args: CommandArgs["git_github_repositories"]): Promise<T>;
  <T = unknown>(name: "git_github_status", args?: CommandArgs["git_github_status"]): Promise<T>;
  <T = unknown>(name: "git_github_work_item", args: CommandArgs["git_github_work_item"]): Promise<T>;
  <T = unknown>(name: "git_github_work_item_comment", args: CommandArgs["git_github_work_item_comment"]): Promise<T>;
  <T = unknown>(name: "git_github_work_item_details", args: CommandArgs["git_github_work_item_details"]): Promise<T>;
  <T = unknown>(name: "git_github_work_item_thread", args: CommandArgs["git_github_work_item_thread"]): Promise<T>;
  <T = unknown>(name: "git_github_work_items", args: CommandArgs["git_github_work_items"]): Promise<T>;
  <T = unknown>(name: "git_head_message", args: CommandArgs["git_head_message"]): Promise<T>;
  <T = unknown>(name: "git_history", args: CommandArgs["git_history"]): Promise<T>;
  <T = unknown>(name: "git_locate_files", args: CommandArgs["git_locate_files"]): Promise<T>;
  <T = unknown>(name: "git_nested_repos", args: CommandArgs["git_nested_repos"]): Promise<T>;
  <T = unknown>(name: "git_orchestration_branch_remove", args: CommandArgs["git_orchestration_branch_remove"]): Promise<T>;
  <T = unknown>(name: "git_orchestration_worktree_create", args: CommandArgs["git_orchestration_worktree_create"]): Promise<T>;
  <T = unknown>(name: "git_orchestration_worktree_remove", args: CommandArgs["git_orchestration_worktree_remove"]): Promise<T>;
  <T = unknown>(name: "git_pr_create", args: CommandArgs["git_pr_create"]): Promise<T>;
  <T = unknown>(name: "git_pr_status", args: CommandArgs["git_pr_status"]): Promise<T>;
  <T = unknown>(name: "git_pull", args: CommandArgs["git_pull"]): Promise<T>;
  <T = unknown>(name: "git_push", args: CommandArgs["git_push"]): Promise<T>;
  <T = unknown>(name: "git_range_context", args: CommandArgs["git_range_context"]): Promise<T>;
  <T = unknown>(name: "git_stage_all", args: CommandArgs["git_stage_all"]): Promise<T>;
  <T = unknown>(name: "git_stage_contents", args: CommandArgs["git_stage_contents"]): Promise<T>;
  <T = unknown>(name: "git_stage_file", args: CommandArgs["git_stage_file"]): Promise<T>;
  <T = unknown>(name: "git_staged_context", args: CommandArgs["git_staged_context"]): Promise<T>;
  <T = unknown>(name: "git_stash", args: CommandArgs["git_stash"]): Promise<T>;
  <T = unknown>(name: "git_sync", args: CommandArgs["git_sync"]): Promise<T>;
  <T = unknown>(name: "git_unstage_all", args: CommandArgs["git_unstage_all"]): Promise<T>;
  <T = unknown>(name: "git_unstage_file", args: CommandArgs["git_unstage_file"]): Promise<T>;
  <T = unknown>(name: "git_worktree_check_remove", args: CommandArgs["git_worktree_check_remove"]): Promise<T>;
  <T = unknown>(name: "git_worktree_create", args: CommandArgs["git_worktree_create"]): Promise<T>;
  <T = unknown>(name: "git_worktree_remove", args: CommandArgs["git_worktree_remove"]): Promise<T>;
  <T = unknown>(name: "git_worktree_rename_branch", args: CommandArgs["git_worktree_rename_branch"]): Promise<T>;
  <T = unknown>(name: "git_worktrees", args: CommandArgs["git_worktrees"]): Promise<T>;
  <T = unknown>(name: "github_orvex_star_status", args?: CommandArgs["github_orvex_star_status"]): Promise<T>;
  <T = unknown>(name: "github_star_orvex", args?: CommandArgs["github_star_orvex"]): Promise<T>;
  <T = unknown>(name: "gitlab_list_todos", args: CommandArgs["gitlab_list_todos"]): Promise<T>;
  <T = unknown>(name: "gitlab_list_work_items", args: CommandArgs["gitlab_list_work_items"]): Promise<T>;
  <T = unknown>(name: "gitlab_mr_diff", args: CommandArgs["gitlab_mr_diff"]): Promise<T>;
  <T = unknown>(name: "gitlab_repo", args: CommandArgs["gitlab_repo"]): Promise<T>;
  <T = unknown>(name: "gitlab_set_config", args: CommandArgs["gitlab_set_config"]): Promise<T>;
  <T = unknown>(name: "gitlab_status", args?: CommandArgs["gitlab_status"]): Promise<T>;
  <T = unknown>(name: "gitlab_work_item_comment", args: CommandArgs["gitlab_work_item_comment"]): Promise<T>;
  <T = unknown>(name: "gitlab_work_item_details", args: CommandArgs["gitlab_work_item_details"]): Promise<T>;
  <T = unknown>(name: "gitlab_work_item_thread", args: CommandArgs["gitlab_work_item_thread"]): Promise<T>;
  <T = unknown>(name: "harness_exec", args: CommandArgs["harness_exec"]): Promise<T>;
  <T = unknown>(name: "harness_free_port", args?: CommandArgs["harness_free_port"]): Promise<T>;
  <T = unknown>(name: "harness_http", args: CommandArgs["harness_http"]): Promise<T>;
  <T = unknown>(name: "harness_kill", args: CommandArgs["harness_kill"]): Promise<T>;
  <T = unknown>(name: "harness_kill_all", args?: CommandArgs["harness_kill_all"]): Promise<T>;
  <T = unknown>(name: "harness_latest_version", args: CommandArgs["harness_latest_version"]): Promise<T>;
  <T = unknown>(name: "harness_probe_provider", args: CommandArgs["harness_probe_provider"]): Promise<T>;
  <T = unknown>(name: "harness_resolve_antigravity_cli", args?: CommandArgs["harness_resolve_antigravity_cli"]): Promise<T>;
  <T = unknown>(name: "harness_resolve_claude", args?: CommandArgs["harness_resolve_claude"]): Promise<T>;
  <T = unknown>(name: "harness_resolve_cline", args?: CommandArgs["harness_resolve_cline"]): Promise<T>;
  <T = unknown>(name: "harness_resolve_codex", args?: CommandArgs["harness_resolve_codex"]): Promise<T>;
  <T = unknown>(name: "harness_resolve_command_code", args?: CommandArgs["harness_resolve_command_code"]): Promise<T>;
  <T = unknown>(name: "harness_resolve_configured", args: CommandArgs["harness_resolve_configured"]): Promise<T>;
  <T = unknown>(name: "harness_resolve_cursor", args?: CommandArgs["harness_resolve_cursor"]): Promise<T>;
  <T = unknown>(name: "harness_resolve_devin", args?: CommandArgs["harness_resolve_devin"]): Promise<T>;
  <T = unknown>(name: "harness_resolve_fx", args?: CommandArgs["harness_resolve_fx"]): Promise<T>;
  <T = unknown>(name: "harness_resolve_grok", args?: CommandArgs["harness_resolve_grok"]): Promise<T>;
  <T = unknown>(name: "harness_resolve_hermes", args?: CommandArgs["harness_resolve_hermes"]): Promise<T>;
  <T = unknown>(name: "harness_resolve_omp", args?: CommandArgs["harness_resolve_omp"]): Promise<T>;
  <T = unknown>(name: "harness_resolve_opencode", args?: CommandArgs["harness_resolve_opencode"]): Promise<T>;
  <T = unknown>(name: "harness_resolve_pi", args?: CommandArgs["harness_resolve_pi"]): Promise<T>;
  <T = unknown>(name: "harness_runtime_binary_paths", args: CommandArgs["harness_runtime_binary_paths"]): Promise<T>;
  <T = unknown>(name: "harness_spawn", args: CommandArgs["harness_spawn"]): Promise<T>;
  <T = unknown>(name: "harness_sse_close", args: CommandArgs["harness_sse_close"]): Promise<T>;
  <T = unknown>(name: "harness_sse_open", args: CommandArgs["harness_sse_open"]): Promise<T>;
  <T = unknown>(name: "harness_stop_confirmed", args: CommandArgs["harness_stop_confirmed"]): Promise<T>;
  <T = unknown>(name: "harness_update", args: CommandArgs["harness_update"]): Promise<T>;
  <T = unknown>(name: "harness_update_check_claim", args?: CommandArgs["harness_update_check_claim"]): Promise<T>;
  <T = unknown>(name: "harness_write", args: CommandArgs["harness_write"]): Promise<T>;
  <T = unknown>(name: "hide_window", args?: CommandArgs["hide_window"]): Promise<T>;
  <T = unknown>(name: "home_dir", args?: CommandArgs["home_dir"]): Promise<T>;
  <T = unknown>(name: "idle_hibernate_get", args?: CommandArgs["idle_hibernate_get"]): Promise<T>;
  <T = unknown>(name: "idle_hibernate_now", args?: CommandArgs["idle_hibernate_now"]): Promise<T>;
  <T = unknown>(name: "idle_hibernate_set", args: CommandArgs["idle_hibernate_set"]): Promise<T>;
  <T = unknown>(name: "inspect_paths", args: CommandArgs["inspect_paths"]): Promise<T>;
  <T = unknown>(name: "jira_issue_comment", args: CommandArgs["jira_issue_comment"]): Promise<T>;
  <T = unknown>(name: "jira_issue_details", args: CommandArgs["jira_issue_details"]): Promise<T>;
  <T = unknown>(name: "jira_issue_thread", args: CommandArgs["jira_issue_thread"]): Promise<T>;
  <T = unknown>(name: "jira_list_issues", args: CommandArgs["jira_list_issues"]): Promise<T>;
  <T = unknown>(name: "jira_list_projects", args?: CommandArgs["jira_list_projects"]): Promise<T>;
  <T = unknown>(name: "jira_set_config", args: CommandArgs["jira_set_config"]): Promise<T>;
  <T = unknown>(name: "jira_status", args?: CommandArgs["jira_status"]): Promise<T>;
  <T = unknown>(name: "linear_issue_comment", args: CommandArgs["linear_issue_comment"]): Promise<T>;
  <T = unknown>(name: "linear_issue_details", args: CommandArgs["linear_issue_details"]): Promise<T>;
  <T = unknown>(name: "linear_issue_thread", args: CommandArgs["linear_issue_thread"]): Promise<T>;
  <T = unknown>(name: "linear_list_issues", args: CommandArgs["linear_list_issues"]): Promise<T>;
  <T = unknown>(name: "linear_list_teams", args?: CommandArgs["linear_list_teams"]): Promise<T>;
  <T = unknown>(name: "linear_set_token", args: CommandArgs["linear_set_token"]): Promise<T>;
  <T = unknown>(name: "linear_status", args?: CommandArgs["linear_status"]): Promise<T>;
  <T = unknown>(name: "list_dir", args: CommandArgs["list_dir"]): Promise<T>;
  <T = unknown>(name: "list_external_editors", args?: CommandArgs["list_external_editors"]): Promise<T>;
  <T = unknown>(name: "list_project_files", args: CommandArgs["list_project_files"]): Promise<T>;
  <T = unknown>(name: "list_skills", args: CommandArgs["list_skills"]): Promise<T>;
  <T = unknown>(name: "mcp_add", args: CommandArgs["mcp_add"]): Promise<T>;
  <T = unknown>(name: "mcp_discover", args: CommandArgs["mcp_discover"]): Promise<T>;
  <T = unknown>(name: "mcp_provider_login", args: CommandArgs["mcp_provider_login"]): Promise<T>;
  <T = unknown>(name: "mcp_set_enabled", args: CommandArgs["mcp_set_enabled"]): Promise<T>;
  <T = unknown>(name: "mobile_cancel_invite", args?: CommandArgs["mobile_cancel_invite"]): Promise<T>;
  <T = unknown>(name: "mobile_configure", args: CommandArgs["mobile_configure"]): Promise<T>;
  <T = unknown>(name: "mobile_invite", args?: CommandArgs["mobile_invite"]): Promise<T>;
  <T = unknown>(name: "mobile_list_dir", args: CommandArgs["mobile_list_dir"]): Promise<T>;
  <T = unknown>(name: "mobile_notifications_publish", args: CommandArgs["mobile_notifications_publish"]): Promise<T>;
  <T = unknown>(name: "mobile_pc_apps_add", args: CommandArgs["mobile_pc_apps_add"]): Promise<T>;
  <T = unknown>(name: "mobile_pc_apps_list", args?: CommandArgs["mobile_pc_apps_list"]): Promise<T>;
  <T = unknown>(name: "mobile_pc_apps_remove", args: CommandArgs["mobile_pc_apps_remove"]): Promise<T>;
  <T = unknown>(name: "mobile_pc_apps_reset", args?: CommandArgs["mobile_pc_apps_reset"]): Promise<T>;
  <T = unknown>(name: "mobile_pc_minimal_add", args: CommandArgs["mobile_pc_minimal_add"]): Promise<T>;
  <T = unknown>(name: "mobile_pc_minimal_list", args?: CommandArgs["mobile_pc_minimal_list"]): Promise<T>;
  <T = unknown>(name: "mobile_pc_minimal_remove", args: CommandArgs["mobile_pc_minimal_remove"]): Promise<T>;
  <T = unknown>(name: "mobile_pc_phone_stats", args?: CommandArgs["mobile_pc_phone_stats"]): Promise<T>;
  <T = unknown>(name: "mobile_pc_ring", args: CommandArgs["mobile_pc_ring"]): Promise<T>;
  <T = unknown>(name: "mobile_phone_files_list", args?: CommandArgs["mobile_phone_files_list"]): Promise<T>;
  <T = unknown>(name: "mobile_phone_files_send", args: CommandArgs["mobile_phone_files_send"]): Promise<T>;
  <T = unknown>(name: "mobile_phone_notification_dismiss", args: CommandArgs["mobile_phone_notification_dismiss"]): Promise<T>;
  <T = unknown>(name: "mobile_phone_notifications_clear", args?: CommandArgs["mobile_phone_notifications_clear"]): Promise<T>;
  <T = unknown>(name: "mobile_phone_notifications_list", args?: CommandArgs["mobile_phone_notifications_list"]): Promise<T>;
  <T = unknown>(name: "mobile_publish", args: CommandArgs["mobile_publish"]): Promise<T>;
  <T = unknown>(name: "mobile_push", args: CommandArgs["mobile_push"]): Promise<T>;
  <T = unknown>(name: "mobile_read_text_file", args: CommandArgs["mobile_read_text_file"]): Promise<T>;
  <T = unknown>(name: "mobile_reply", args: CommandArgs["mobile_reply"]): Promise<T>;
  <T = unknown>(name: "mobile_revoke", args: CommandArgs["mobile_revoke"]): Promise<T>;
  <T = unknown>(name: "mobile_share_clear", args?: CommandArgs["mobile_share_clear"]): Promise<T>;
  <T = unknown>(name: "mobile_share_list", args?: CommandArgs["mobile_share_list"]): Promise<T>;
  <T = unknown>(name: "mobile_share_mark", args: CommandArgs["mobile_share_mark"]): Promise<T>;
  <T = unknown>(name: "mobile_share_remove", args?: CommandArgs["mobile_share_remove"]): Promise<T>;
  <T = unknown>(name: "mobile_share_send_clipboard", args?: CommandArgs["mobile_share_send_clipboard"]): Promise<T>;
  <T = unknown>(name: "mobile_share_send_files", args: CommandArgs["mobile_share_send_files"]): Promise<T>;
  <T = unknown>(name: "mobile_share_send_text", args: CommandArgs["mobile_share_send_text"]): Promise<T>;
  <T = unknown>(name: "mobile_share_set_limit", args: CommandArgs["mobile_share_set_limit"]): Promise<T>;
  <T = unknown>(name: "mobile_share_storage", args?: CommandArgs["mobile_share_storage"]): Promise<T>;
  <T = unknown>(name: "mobile_status", args?: CommandArgs["mobile_status"]): Promise<T>;
  <T = unknown>(name: "move_path", args: CommandArgs["move_path"]): Promise<T>;
  <T = unknown>(name: "notes_delete", args: CommandArgs["notes_delete"]): Promise<T>;
  <T = unknown>(name: "notes_get", args: CommandArgs["notes_get"]): Promise<T>;
  <T = unknown>(name: "notes_image_path", args: CommandArgs["notes_image_path"]): Promise<T>;
  <T = unknown>(name: "notes_list", args?: CommandArgs["notes_list"]): Promise<T>;
  <T = unknown>(name: "notes_save_image", args: CommandArgs["notes_save_image"]): Promise<T>;
  <T = unknown>(name: "notes_upsert", args: CommandArgs["notes_upsert"]): Promise<T>;
  <T = unknown>(name: "notification_permission", args?: CommandArgs["notification_permission"]): Promise<T>;
  <T = unknown>(name: "omp_active_assistant_texts", args: CommandArgs["omp_active_assistant_texts"]): Promise<T>;
  <T = unknown>(name: "omp_session_interjections", args: CommandArgs["omp_session_interjections"]): Promise<T>;
  <T = unknown>(name: "open_in_external_editor", args: CommandArgs["open_in_external_editor"]): Promise<T>;
  <T = unknown>(name: "open_new_window", args?: CommandArgs["open_new_window"]): Promise<T>;
  <T = unknown>(name: "open_notification_settings", args?: CommandArgs["open_notification_settings"]): Promise<T>;
  <T = unknown>(name: "open_path_with_default_app", args: CommandArgs["open_path_with_default_app"]): Promise<T>;
  <T = unknown>(name: "orvo_load", args: CommandArgs["orvo_load"]): Promise<T>;
  <T = unknown>(name: "orvo_read", args: CommandArgs["orvo_read"]): Promise<T>;
  <T = unknown>(name: "orvo_save", args: CommandArgs["orvo_save"]): Promise<T>;
  <T = unknown>(name: "orvo_session_find", args: CommandArgs["orvo_session_find"]): Promise<T>;
  <T = unknown>(name: "orvo_session_get", args: CommandArgs["orvo_session_get"]): Promise<T>;
  <T = unknown>(name: "orvo_session_page", args: CommandArgs["orvo_session_page"]): Promise<T>;
  <T = unknown>(name: "orvo_session_upsert", args: CommandArgs["orvo_session_upsert"]): Promise<T>;
  <T = unknown>(name: "perf_ping_db", args?: CommandArgs["perf_ping_db"]): Promise<T>;
  <T = unknown>(name: "perf_ping_main", args?: CommandArgs["perf_ping_main"]): Promise<T>;
  <T = unknown>(name: "perf_ping_pool", args?: CommandArgs["perf_ping_pool"]): Promise<T>;
  <T = unknown>(name: "persist_wallpaper", args: CommandArgs["persist_wallpaper"]): Promise<T>;
  <T = unknown>(name: "process_monitor_stats", args?: CommandArgs["process_monitor_stats"]): Promise<T>;
  <T = unknown>(name: "process_stop_tool", args: CommandArgs["process_stop_tool"]): Promise<T>;
  <T = unknown>(name: "prompts_delete", args: CommandArgs["prompts_delete"]): Promise<T>;
  <T = unknown>(name: "prompts_list", args?: CommandArgs["prompts_list"]): Promise<T>;
  <T = unknown>(name: "prompts_mark_used", args: CommandArgs["prompts_mark_used"]): Promise<T>;
  <T = unknown>(name: "prompts_upsert", args: CommandArgs["prompts_upsert"]): Promise<T>;
  <T = unknown>(name: "provider_account_identity", args: CommandArgs["provider_account_identity"]): Promise<T>;
  <T = unknown>(name: "provider_account_remove", args: CommandArgs["provider_account_remove"]): Promise<T>;
  <T = unknown>(name: "provider_cloud_list", args: CommandArgs["provider_cloud_list"]): Promise<T>;
  <T = unknown>(name: "provider_cloud_save", args: CommandArgs["provider_cloud_save"]): Promise<T>;
  <T = unknown>(name: "provider_session_transfer", args: CommandArgs["provider_session_transfer"]): Promise<T>;
  <T = unknown>(name: "provider_sessions_bind", args: CommandArgs["provider_sessions_bind"]): Promise<T>;
  <T = unknown>(name: "provider_sessions_find", args: CommandArgs["provider_sessions_find"]): Promise<T>;
  <T = unknown>(name: "provider_sessions_for_session", args: CommandArgs["provider_sessions_for_session"]): Promise<T>;
  <T = unknown>(name: "provider_sessions_history", args: CommandArgs["provider_sessions_history"]): Promise<T>;
  <T = unknown>(name: "provider_sessions_list", args: CommandArgs["provider_sessions_list"]): Promise<T>;
  <T = unknown>(name: "provider_sessions_resolve", args: CommandArgs["provider_sessions_resolve"]): Promise<T>;
  <T = unknown>(name: "provider_sessions_set_archived", args: CommandArgs["provider_sessions_set_archived"]): Promise<T>;
  <T = unknown>(name: "provider_sessions_unbind", args: CommandArgs["provider_sessions_unbind"]): Promise<T>;
  <T = unknown>(name: "provider_sessions_validate_source", args: CommandArgs["provider_sessions_validate_source"]): Promise<T>;
  <T = unknown>(name: "pty_ack", args: CommandArgs["pty_ack"]): Promise<T>;
  <T = unknown>(name: "pty_attach", args: CommandArgs["pty_attach"]): Promise<T>;
  <T = unknown>(name: "pty_detach", args: CommandArgs["pty_detach"]): Promise<T>;
  <T = unknown>(name: "pty_kill", args: CommandArgs["pty_kill"]): Promise<T>;
  <T = unknown>(name: "pty_kill_all", args?: CommandArgs["pty_kill_all"]): Promise<T>;
  <T = unknown>(name: "pty_replay", args: CommandArgs["pty_replay"]): Promise<T>;
  <T = unknown>(name: "pty_resize", args: CommandArgs["pty_resize"]): Promise<T>;
  <T = unknown>(name: "pty_spawn", args: CommandArgs["pty_spawn"]): Promise<T>;
  <T = unknown>(name: "pty_status", args: CommandArgs["pty_status"]): Promise<T>;
  <T = unknown>(name: "pty_write", args: CommandArgs["pty_write"]): Promise<T>;
  <T = unknown>(name: "quick_composer_ack", args: CommandArgs["quick_composer_ack"]): Promise<T>;
  <T = unknown>(name: "quick_composer_capture", args?: CommandArgs["quick_composer_capture"]): Promise<T>;
  <T = unknown>(name: "quick_composer_dismiss", args?: CommandArgs["quick_composer_dismiss"]): Promise<T>;
  <T = unknown>(name: "quick_composer_fit", args: CommandArgs["quick_composer_fit"]): Promise<T>;
  <T = unknown>(name: "quick_composer_prepare", args?: CommandArgs["quick_composer_prepare"]): Promise<T>;
  <T = unknown>(name: "quick_composer_release_capture", args: CommandArgs["quick_composer_release_capture"]): Promise<T>;
  <T = unknown>(name: "quick_composer_set_enabled", args: CommandArgs["quick_composer_set_enabled"]): Promise<T>;
  <T = unknown>(name: "quick_composer_submit", args: CommandArgs["quick_composer_submit"]): Promise<T>;
  <T = unknown>(name: "quick_composer_take", args?: CommandArgs["quick_composer_take"]): Promise<T>;
  <T = unknown>(name: "quick_git_complete", args: CommandArgs["quick_git_complete"]): Promise<T>;
  <T = unknown>(name: "quick_git_fit", args: CommandArgs["quick_git_fit"]): Promise<T>;
  <T = unknown>(name: "quick_git_open", args: CommandArgs["quick_git_open"]): Promise<T>;
  <T = unknown>(name: "quick_git_state", args?: CommandArgs["quick_git_state"]): Promise<T>;
  <T = unknown>(name: "quit_decision", args: CommandArgs["quit_decision"]): Promise<T>;
  <T = unknown>(name: "quit_poll_reply", args: CommandArgs["quit_poll_reply"]): Promise<T>;
  <T = unknown>(name: "quit_ready", args: CommandArgs["quit_ready"]): Promise<T>;
  <T = unknown>(name: "read_binary_file", args: CommandArgs["read_binary_file"]): Promise<T>;
  <T = unknown>(name: "read_external_transcript", args: CommandArgs["read_external_transcript"]): Promise<T>;
  <T = unknown>(name: "read_file_base64", args: CommandArgs["read_file_base64"]): Promise<T>;
  <T = unknown>(name: "read_file_preview", args: CommandArgs["read_file_preview"]): Promise<T>;
  <T = unknown>(name: "read_project_image", args: CommandArgs["read_project_image"]): Promise<T>;
  <T = unknown>(name: "read_project_image_file", args: CommandArgs["read_project_image_file"]): Promise<T>;
  <T = unknown>(name: "read_text_file", args: CommandArgs["read_text_file"]): Promise<T>;
  <T = unknown>(name: "read_wallpaper_base64", args: CommandArgs["read_wallpaper_base64"]): Promise<T>;
  <T = unknown>(name: "reminder_clear", args: CommandArgs["reminder_clear"]): Promise<T>;
  <T = unknown>(name: "reminder_configure", args: CommandArgs["reminder_configure"]): Promise<T>;
  <T = unknown>(name: "reminder_list", args?: CommandArgs["reminder_list"]): Promise<T>;
  <T = unknown>(name: "reminder_open", args: CommandArgs["reminder_open"]): Promise<T>;
  <T = unknown>(name: "reminder_register_window", args: CommandArgs["reminder_register_window"]): Promise<T>;
  <T = unknown>(name: "reminder_set", args: CommandArgs["reminder_set"]): Promise<T>;
  <T = unknown>(name: "reminder_take_open", args?: CommandArgs["reminder_take_open"]): Promise<T>;
  <T = unknown>(name: "remote_connect", args: CommandArgs["remote_connect"]): Promise<T>;
  <T = unknown>(name: "remote_disconnect", args: CommandArgs["remote_disconnect"]): Promise<T>;
  <T = unknown>(name: "remote_machines", args?: CommandArgs["remote_machines"]): Promise<T>;
  <T = unknown>(name: "remote_request", args: CommandArgs["remote_request"]): Promise<T>;
  <T = unknown>(name: "remote_ssh_answer", args: CommandArgs["remote_ssh_answer"]): Promise<T>;
  <T = unknown>(name: "remote_ssh_begin", args: CommandArgs["remote_ssh_begin"]): Promise<T>;
  <T = unknown>(name: "remote_ssh_cancel", args: CommandArgs["remote_ssh_cancel"]): Promise<T>;
  <T = unknown>(name: "remote_ssh_poll", args: CommandArgs["remote_ssh_poll"]): Promise<T>;
  <T = unknown>(name: "remote_ssh_reconnect", args: CommandArgs["remote_ssh_reconnect"]): Promise<T>;
  <T = unknown>(name: "remove_chat_background", args?: CommandArgs["remove_chat_background"]): Promise<T>;
  <T = unknown>(name: "remove_project_chat_background", args: CommandArgs["remove_project_chat_background"]): Promise<T>;
  <T = unknown>(name: "remove_project_logo", args: CommandArgs["remove_project_logo"]): Promise<T>;
  <T = unknown>(name: "rename_path", args: CommandArgs["rename_path"]): Promise<T>;
  <T = unknown>(name: "request_notification_permission", args?: CommandArgs["request_notification_permission"]): Promise<T>;
  <T = unknown>(name: "resolve_project_location", args: CommandArgs["resolve_project_location"]): Promise<T>;
  <T = unknown>(name: "resource_processes", args?: CommandArgs["resource_processes"]): Promise<T>;
  <T = unknown>(name: "resource_stop_tool", args: CommandArgs["resource_stop_tool"]): Promise<T>;
  <T = unknown>(name: "resource_usage", args?: CommandArgs["resource_usage"]): Promise<T>;
  <T = unknown>(name: "retain_managed_wallpaper", args?: CommandArgs["retain_managed_wallpaper"]): Promise<T>;
  <T = unknown>(name: "reveal_path", args: CommandArgs["reveal_path"]): Promise<T>;
  <T = unknown>(name: "save_chat_background", args: CommandArgs["save_chat_background"]): Promise<T>;
  <T = unknown>(name: "save_generated_image", args: CommandArgs["save_generated_image"]): Promise<T>;
  <T = unknown>(name: "save_project_chat_background", args: CommandArgs["save_project_chat_background"]): Promise<T>;
  <T = unknown>(name: "save_project_logo", args: CommandArgs["save_project_logo"]): Promise<T>;
  <T = unknown>(name: "scan_external_sessions", args: CommandArgs["scan_external_sessions"]): Promise<T>;
  <T = unknown>(name: "search_project", args: CommandArgs["search_project"]): Promise<T>;
  <T = unknown>(name: "session_board_hide", args: CommandArgs["session_board_hide"]): Promise<T>;
  <T = unknown>(name: "session_board_list", args?: CommandArgs["session_board_list"]): Promise<T>;
  <T = unknown>(name: "session_board_remove", args: CommandArgs["session_board_remove"]): Promise<T>;
  <T = unknown>(name: "session_board_upsert", args: CommandArgs["session_board_upsert"]): Promise<T>;
  <T = unknown>(name: "session_checkpoint_apply", args: CommandArgs["session_checkpoint_apply"]): Promise<T>;
  <T = unknown>(name: "session_checkpoint_begin_turn", args: CommandArgs["session_checkpoint_begin_turn"]): Promise<T>;
  <T = unknown>(name: "session_checkpoint_capture", args: CommandArgs["session_checkpoint_capture"]): Promise<T>;
  <T = unknown>(name: "session_checkpoint_cleanup_safe", args: CommandArgs["session_checkpoint_cleanup_safe"]): Promise<T>;
  <T = unknown>(name: "session_checkpoint_ensure", args: CommandArgs["session_checkpoint_ensure"]): Promise<T>;
  <T = unknown>(name: "session_checkpoint_file_diff", args: CommandArgs["session_checkpoint_file_diff"]): Promise<T>;
  <T = unknown>(name: "session_checkpoint_finish_turn", args: CommandArgs["session_checkpoint_finish_turn"]): Promise<T>;
  <T = unknown>(name: "session_checkpoint_forget", args: CommandArgs["session_checkpoint_forget"]): Promise<T>;
  <T = unknown>(name: "session_checkpoint_keep", args: CommandArgs["session_checkpoint_keep"]): Promise<T>;
  <T = unknown>(name: "session_checkpoint_prepare", args: CommandArgs["session_checkpoint_prepare"]): Promise<T>;
  <T = unknown>(name: "session_checkpoint_status", args: CommandArgs["session_checkpoint_status"]): Promise<T>;
  <T = unknown>(name: "session_checkpoint_undo", args: CommandArgs["session_checkpoint_undo"]): Promise<T>;
  <T = unknown>(name: "session_delete", args: CommandArgs["session_delete"]): Promise<T>;
  <T = unknown>(name: "session_get", args: CommandArgs["session_get"]): Promise<T>;
  <T = unknown>(name: "session_list_by_project", args: CommandArgs["session_list_by_project"]): Promise<T>;
  <T = unknown>(name: "session_list_in_flight", args?: CommandArgs["session_list_in_flight"]): Promise<T>;
  <T = unknown>(name: "session_list_linked", args?: CommandArgs["session_list_linked"]): Promise<T>;
  <T = unknown>(name: "session_list_scratch", args?: CommandArgs["session_list_scratch"]): Promise<T>;
  <T = unknown>(name: "session_list_sidechats", args?: CommandArgs["session_list_sidechats"]): Promise<T>;
  <T = unknown>(name: "session_metadata_list", args?: CommandArgs["session_metadata_list"]): Promise<T>;
  <T = unknown>(name: "session_metadata_upsert", args: CommandArgs["session_metadata_upsert"]): Promise<T>;
  <T = unknown>(name: "session_panel_get", args: CommandArgs["session_panel_get"]): Promise<T>;
  <T = unknown>(name: "session_panel_save", args: CommandArgs["session_panel_save"]): Promise<T>;
  <T = unknown>(name: "session_rebase_project", args: CommandArgs["session_rebase_project"]): Promise<T>;
  <T = unknown>(name: "session_search", args: CommandArgs["session_search"]): Promise<T>;
  <T = unknown>(name: "session_set_archived", args: CommandArgs["session_set_archived"]): Promise<T>;
  <T = unknown>(name: "session_set_in_flight", args: CommandArgs["session_set_in_flight"]): Promise<T>;
  <T = unknown>(name: "session_set_linked_work_item", args: CommandArgs["session_set_linked_work_item"]): Promise<T>;
  <T = unknown>(name: "session_set_pinned", args: CommandArgs["session_set_pinned"]): Promise<T>;
  <T = unknown>(name: "session_take_in_flight", args?: CommandArgs["session_take_in_flight"]): Promise<T>;
  <T = unknown>(name: "session_tool_detail", args: CommandArgs["session_tool_detail"]): Promise<T>;
  <T = unknown>(name: "session_upsert", args: CommandArgs["session_upsert"]): Promise<T>;
  <T = unknown>(name: "set_dock_badge", args: CommandArgs["set_dock_badge"]): Promise<T>;
  <T = unknown>(name: "set_trackpad_zoom_enabled", args: CommandArgs["set_trackpad_zoom_enabled"]): Promise<T>;
  <T = unknown>(name: "set_traffic_lights_visible", args: CommandArgs["set_traffic_lights_visible"]): Promise<T>;
  <T = unknown>(name: "set_window_background_blur", args: CommandArgs["set_window_background_blur"]): Promise<T>;
  <T = unknown>(name: "set_window_glass_enabled", args: CommandArgs["set_window_glass_enabled"]): Promise<T>;
  <T = unknown>(name: "share_bar_hide", args?: CommandArgs["share_bar_hide"]): Promise<T>;
  <T = unknown>(name: "share_bar_set_enabled", args: CommandArgs["share_bar_set_enabled"]): Promise<T>;
  <T = unknown>(name: "show_notification", args: CommandArgs["show_notification"]): Promise<T>;
  <T = unknown>(name: "stage_window_transfer", args: CommandArgs["stage_window_transfer"]): Promise<T>;
  <T = unknown>(name: "startup_launch_get", args?: CommandArgs["startup_launch_get"]): Promise<T>;
  <T = unknown>(name: "startup_launch_set", args: CommandArgs["startup_launch_set"]): Promise<T>;
  <T = unknown>(name: "stat_files", args: CommandArgs["stat_files"]): Promise<T>;
  <T = unknown>(name: "take_webview_recovery", args?: CommandArgs["take_webview_recovery"]): Promise<T>;
  <T = unknown>(name: "take_window_transfer", args?: CommandArgs["take_window_transfer"]): Promise<T>;
  <T = unknown>(name: "tasks_delete", args: CommandArgs["tasks_delete"]): Promise<T>;
  <T = unknown>(name: "tasks_get", args: CommandArgs["tasks_get"]): Promise<T>;
  <T = unknown>(name: "tasks_list", args?: CommandArgs["tasks_list"]): Promise<T>;
  <T = unknown>(name: "tasks_upsert", args: CommandArgs["tasks_upsert"]): Promise<T>;
  <T = unknown>(name: "workspace_get_snapshot", args?: CommandArgs["workspace_get_snapshot"]): Promise<T>;
  <T = unknown>(name: "workspace_set_snapshot", args: CommandArgs["workspace_set_snapshot"]): Promise<T>;
  <T = unknown>(name: "write_attachment", args: CommandArgs["write_attachment"]): Promise<T>;
  <T = unknown>(name: "write_base64_file", args: CommandArgs["write_base64_file"]): Promise<T>;
  <T = unknown>(name: "write_text_file", args: CommandArgs["write_text_file"]): Promise<T>;
  <T = unknown>(name: "zen_window_enter", args: CommandArgs["zen_window_enter"]): Promise<T>;
  <T = unknown>(name: "zen_window_exit", args: CommandArgs["zen_window_exit"]): Promise<T>;
  <T = unknown>(name: "zen_window_narrow", args: CommandArgs["zen_window_narrow"]): Promise<T>;
  <T = unknown>(name: "zen_window_pin", args: CommandArgs["zen_window_pin"]): Promise<T>;
  <T = unknown>(name: "zen_window_widen", args: CommandArgs["zen_window_widen"]): Promise<T>;
  <T = unknown>(name: CommandWithoutArgs, args?: Record<string, never>): Promise<T>;
  <T = unknown>(name: PluginCommandName, args?: unknown): Promise<T>;
}
