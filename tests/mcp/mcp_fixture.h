// A fixture home for the MCP tests: HOME, XDG folders and an empty bin
// folder from the harness fixture, CODEX_HOME and OPENCODE_CONFIG unset, and
// a project inside a git repository under the home folder.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "harness/harness_fixture.h"
#include "mcp/mcp_discovery.h"

namespace orvex::test {

class McpFixture : public HarnessFixture {
 protected:
  void SetUp() override {
    HarnessFixture::SetUp();
    for (const char* name : {"CODEX_HOME", "OPENCODE_CONFIG", "APPDATA", "CLAUDE_CONFIG_DIR"}) env.unset(name);
    repo = home / "work" / "repo";
    project = repo / "app";
    std::filesystem::create_directories(repo / ".git");
    std::filesystem::create_directories(project);
  }
  mcp::McpDiscoveryPlaces places() {
    auto p = mcp::mcp_discovery_places(project.string());
    EXPECT_TRUE(p.ok());
    return p.value();
  }
  std::vector<mcp::McpServerEntry> discover() { return mcp::discover_mcp_servers(places()); }
  // "provider/name/scope/transport/on|off" of each entry, in order.
  std::vector<std::string> summary() {
    std::vector<std::string> out;
    for (const auto& e : discover())
      out.push_back(e.provider + "/" + e.name + "/" + e.scope + "/" + e.transport + "/" + (e.enabled ? "on" : "off"));
    return out;
  }

  std::filesystem::path repo;
  std::filesystem::path project;
};

}  // namespace orvex::test
