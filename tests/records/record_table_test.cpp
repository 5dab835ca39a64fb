// The records read and written by the table in record_cases.tsv: each row
// names a record, how it is read, the input and the expected outcome.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>

#include "records/browser_records.h"
#include "records/checkpoint_records.h"
#include "records/composer_records.h"
#include "records/event_payloads.h"
#include "records/interactive_start.h"
#include "records/linear_records.h"
#include "records/notes_agent_records.h"
#include "records/phone_link_records.h"
#include "records/phone_share_records.h"
#include "records/process_stats_records.h"
#include "records/provider_records.h"
#include "records/remote_records.h"
#include "records/scan_records.h"
#include "records/session_records.h"
#include "records/work_item_records.h"
#include "support/json_cases.h"

namespace orvex::records {
namespace {

using Runner = std::function<std::string(const std::string&, const std::string&)>;

// Maps a record's name in the table file to the function that reads and writes it. The map is
// built on the first call and the same one is returned afterwards, which is what lets the test
// compare an iterator from one call with end() from another.
const std::map<std::string, Runner>& runners() {
// #T turns the type's name into the key, so the first column of a row must spell the type exactly
// as listed here. A new record needs an entry below before rows can name it.
#define R(T) {#T, [](const std::string& f, const std::string& i) { return json::run_record_as<T>(f, i); }}
  static const std::map<std::string, Runner> table = {
      R(SessionUpsert), R(SessionSummary), R(SessionRecord), R(SessionBeforeRemoval), R(SidechatMeta),
      R(InFlightSession), R(SessionSearchOptions), R(SessionSearchHit), R(SessionPanelSave),
      R(SessionMetadataUpsert), R(PtyExitEvent), R(HarnessExitEvent), R(HarnessStdoutEvent),
      R(HarnessSseEndEvent), R(QuitConfirmEvent), R(StartInput), R(LaunchPrompt), R(InteractiveAttachment),
      R(CloudSession), R(ConversationFindRequest), R(ProviderConversation), R(HarnessAccount),
      R(ExternalSession), R(ProcessNodeUsage), R(ResourceUsage), R(NotesAgentProcess), R(Manifest),
      R(RecordedTurn), R(TurnReview), R(Identity), R(Device), R(LinkAddress), R(Outbox), R(Item), R(Entry),
      R(Shortcut), R(MinimalSaved), R(MinimalActive), R(AskpassRequest), R(StoredMachine), R(SshTarget),
      R(RemoteMachine), R(QuickLaunch), R(QuickAttachment), R(GitPopupRequest), R(Frame),
      R(ShareBarSettings), R(Rgb), R(ZenWiden), R(BrowserBounds), R(BrowserClip), R(BrowserTabState),
      R(LinkPreview),
  };
#undef R
  return table;
}

// A row is one line of the file, so a line break in its data is written as a backslash and an n.
// Each pair becomes one real break, and ++p steps past it: in a\nb the pair at 1 is replaced and
// the search goes on from 2.
std::string unescape_breaks(std::string s) {
  for (std::size_t p = 0; (p = s.find("\\n", p)) != std::string::npos;) s.replace(p, 2, "\n"), ++p;
  return s;
}

TEST(RecordTable, EveryRowReadsAndWritesAsExpected) {
  std::ifstream in(std::string(ORVEX_SOURCE_DIR) + "/tests/records/record_cases.tsv");
  ASSERT_TRUE(in) << "record_cases.tsv missing";
  std::string line;
  int rows = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> cols;
    std::stringstream ss(line);
    // An empty column in the middle is kept, but getline yields nothing after a final tab. A row
    // with an empty last column therefore has three parts and fails the count below.
    for (std::string c; std::getline(ss, c, '\t');) cols.push_back(c);
    ASSERT_EQ(cols.size(), 4u) << line;
    auto it = runners().find(cols[0]);
    ASSERT_NE(it, runners().end()) << "no runner for " << cols[0];
    std::string input = unescape_breaks(cols[2]);
    // Only pretty output spans several lines. For the other forms the expected text is compared as
    // it stands, so an escaped break inside written JSON remains an escape.
    std::string expected = cols[1] == "pretty" ? unescape_breaks(cols[3]) : cols[3];
    EXPECT_EQ(it->second(cols[1], input), expected) << cols[0] << " " << cols[1] << " " << cols[2];
    ++rows;
  }
  // Without this, a file holding nothing but comments and blank lines would pass with no row
  // checked.
  EXPECT_GT(rows, 0);
}

}  // namespace
}  // namespace orvex::records
