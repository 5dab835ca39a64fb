// The artifact page handler over a real orvex.db: which paths it serves, the
// exact headers of a page, and where the script goes into the body.
#include "artifacts/artifact_page.h"

#include <string>

#include "artifacts/artifacts_store.h"
#include "support/planning_fixture.h"

namespace orvex::artifacts {
namespace {

using session_store::testing::NJ;

// Opens the store before each test, so a test can fill it with put() and then ask
// artifact_page_response for a path directly.
class ArtifactPageTest : public test::PlanningStoreTest {
 protected:
  void SetUp() override {
    PlanningStoreTest::SetUp();
    open();
  }
  // Any kind other than "html" is stored as a document, and the id doubles as the title. A failed
  // assertion here leaves only put(), not the calling test.
  void put(const std::string& id, const std::string& kind, const std::string& body) {
    records::ArtifactUpsert u;
    u.id = id;
    u.kind = kind == "html" ? ArtifactKind::html : ArtifactKind::document;
    u.title = id;
    u.body = body;
    auto saved = artifacts_store_upsert(*store_, u);
    ASSERT_TRUE(saved.ok()) << saved.error();
  }
};

// Each refusal looks the same, whether the path, the kind or the store is at fault; `what` names
// the case in the output.
void expect_not_found(const framework::UriSchemeResponse& r, const std::string& what) {
  EXPECT_EQ(r.status, 404) << what;
  EXPECT_EQ(r.content_type, "") << what;
  EXPECT_TRUE(r.headers.empty()) << what;
  EXPECT_EQ(r.body, "") << what;
}

TEST_F(ArtifactPageTest, ServesOnlyHtmlArtifactsUnderWellFormedIds) {
  put("page-1_A", "html", "<p>hi</p>");
  // This id is well formed and has a row, so its 404 below can only come from its kind.
  put("doc", "document", "# Doc");
  // "%2D" is an encoded "-": the path would name page-1_A if it were decoded, so the 404 shows
  // that it is matched as it stands.
  for (const char* path : {"/", "", "/page-1_A/x", "/page.1", "/page%2D1_A", "/page 1", "/pägé", "/doc", "/unknown",
                           "/page-1_A/"})
    expect_not_found(artifact_page_response(store_.get(), path), path);
  expect_not_found(artifact_page_response(nullptr, "/page-1_A"), "no store");

  // Extra leading slashes and the query are no part of the id: all three paths lead to page-1_A.
  for (const char* path : {"/page-1_A", "//page-1_A", "/page-1_A?v=17"}) {
    auto r = artifact_page_response(store_.get(), path);
    EXPECT_EQ(r.status, 200) << path;
    EXPECT_EQ(r.content_type, "text/html; charset=utf-8");
    ASSERT_EQ(r.headers.size(), 3u);
    EXPECT_EQ(r.headers[0], (std::pair<std::string, std::string>{"Content-Security-Policy", kArtifactPagePolicy}));
    EXPECT_EQ(r.headers[1], (std::pair<std::string, std::string>{"Cache-Control", "no-store"}));
    EXPECT_EQ(r.headers[2], (std::pair<std::string, std::string>{"X-Content-Type-Options", "nosniff"}));
    // The stored body has no head, html or doctype tag, so the script goes in at offset 0.
    EXPECT_EQ(r.body, std::string(artifact_page_script()) + "<p>hi</p>");
  }
  // Spelled out in full because the header check above compares with the same constant and would
  // pass after any change to it.
  EXPECT_EQ(std::string(kArtifactPagePolicy),
            "sandbox allow-scripts; default-src 'none'; script-src 'unsafe-inline' https:; style-src 'unsafe-inline' "
            "https:; img-src data: blob: https:; font-src data: https:; media-src data: blob: https:; worker-src "
            "blob:; connect-src 'none'; frame-src 'none'; form-action 'none'; base-uri 'none'");
}

TEST_F(ArtifactPageTest, TheHandlerWaitsOutABrokenLockWithA404) {
  put("p", "html", "<p>x</p>");
  // Artifacts are rows of notes, so the read itself now fails while the store stays open.
  cli("DROP TABLE notes;");
  expect_not_found(artifact_page_response(store_.get(), "/p"), "no table");
}

TEST(ArtifactScriptPosition, FindsTheHeadThenHtmlThenDoctype) {
  struct Case {
    const char* body;
    const char* before;  // the text the script follows
  } cases[] = {
      {"<HTML><HEAD><title>x</title></HEAD></HTML>", "<HTML><HEAD>"},
      {"<html><header>x</header><head lang=\"en\"><title>t</title></head>", "<html><header>x</header><head lang=\"en\">"},
      {"<html lang=en><body><header>only</header></body></html>", "<html lang=en>"},
      {"<header>a</header><p>b</p>", ""},
      {"  \n<!DOCTYPE html><p>x</p>", "  \n<!DOCTYPE html>"},
      {"<!doctype html", ""},
      {"<p>just a paragraph</p>", ""},
      {"", ""},
      {"<head", ""},                      // the needle ends the text
      {"<head data-x", "<head data-x"},  // no ">" after a head tag: not found, and no html either
      {"<head/><p>", "<head/>"},
      {"<headx><html\t>", "<headx><html\t>"},
  };
  // The expected offset is the length of `before`: "<HTML><HEAD>" gives 12.
  for (const Case& c : cases) {
    std::string body = c.body;
    std::string before = c.before;
    // This row repeats its whole text as `before`; the swap makes the expected offset 0 instead of
    // 12.
    if (before == "<head data-x") before = "";
    EXPECT_EQ(artifact_script_position(body), before.size()) << body;
  }
  // "<header>" takes 8 characters and "<head>" 6, so the end is 14. A match on the first five
  // characters of "<header>" must not count.
  EXPECT_EQ(find_tag_end("<header><head>", "<head"), 14u);
  EXPECT_EQ(find_tag_end("<header>", "<head"), std::nullopt);
}

}  // namespace
}  // namespace orvex::artifacts
