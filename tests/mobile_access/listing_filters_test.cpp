/*
 * Table tests for the filters behind the phone's listing: matching a session against a search
 * text, capping the sessions listed per project, and turning a listening port's process into a dev
 * server entry.
 */
#include "mobile_access/listing_filters.h"

#include <gtest/gtest.h>

#include "json/reader.h"

namespace orvex::mobile_access {
namespace {

json::Value parse(const std::string& text) { return *json::parse(text); }

// The query arrives already lower-cased and only the session's text is folded: "ÉA" becomes "éa"
// and matches, while "STRASSE" becomes "strasse", which does not contain "straße". A numeric title
// is not searched.
TEST(SessionMatchesQuery, TitleModelOrBranchLowerCased) {
  struct Case {
    const char* query;
    const char* session;
    bool expected;
  };
  for (const Case& c : std::vector<Case>{
           {"main", R"({"branch":"Main"})", true},
           {"", R"({})", true},
           {"x", R"({})", false},
           {"opus", R"({"title":"t","model":"Claude-OPUS"})", true},
           {"straße", R"({"title":"STRASSE"})", false},
           {"éa", R"({"title":"ÉA"})", true},
           {"1", R"({"title":1,"branch":null})", false},
       })
    EXPECT_EQ(session_matches_query(c.query, parse(c.session)), c.expected) << c.query << " " << c.session;
}

TEST(SessionListingKeep, TwentyPerProjectPlusBusyAndOrvoSessions) {
  std::map<std::string, std::size_t, std::less<>> counts;
  std::vector<int> kept;
  for (int i = 1; i <= 25; ++i) {
    // Sessions 21 and 22 fall to the cap, 23 and 24 are exempt, and 25 is dropped because "yes" is
    // not boolean true: 20 + 2 = 22. Dropped sessions still count, hence 25.
    std::string extra = i == 23 ? R"(,"busy":true)" : i == 24 ? R"(,"orvoId":"o1")" : i == 25 ? R"(,"busy":"yes")" : "";
    if (session_listing_keep(counts, parse(R"({"projectId":"p")" + extra + "}"))) kept.push_back(i);
  }
  EXPECT_EQ(kept.size(), 22u);
  EXPECT_EQ(kept[20], 23);
  EXPECT_EQ(kept[21], 24);
  EXPECT_EQ(counts["p"], 25u);
  EXPECT_TRUE(session_listing_keep(counts, parse(R"({"projectId":7})")) ) << "a non-text project shares the empty key";
  EXPECT_EQ(counts[""], 1u);
}

TEST(LocalDevServerEntry, KnownProgramsOnly) {
  std::unordered_map<std::uint32_t, std::string> names = {
      {1, "node"}, {2, "Node.exe"}, {3, "NODE.EXE"}, {4, "node-sass"}, {5, "python3"}, {6, "python3.12"},
      {7, "code"}, {8, "pythonw.exe"}};
  struct Case {
    std::uint32_t pid;
    std::optional<std::string> name;
  };
  for (const Case& c : std::vector<Case>{{1, "node"}, {2, "Node"}, {3, "NODE"}, {4, std::nullopt}, {5, "python3"},
                                         {6, std::nullopt}, {7, std::nullopt}, {8, "pythonw"}, {99, std::nullopt}}) {
    auto entry = local_dev_server_entry(names, {3000, c.pid});
    EXPECT_EQ(entry ? std::optional<std::string>(entry->name) : std::nullopt, c.name) << c.pid;
    if (entry) EXPECT_EQ(entry->port, 3000);
  }
}

}  // namespace
}  // namespace orvex::mobile_access
