// The asset scheme: which files its scope lets through (on the real path),
// single files added during the run, byte ranges, and a page reading a file
// by its address.
#include <gtest/gtest.h>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <optional>

#include "common/percent_encode.h"
#include "framework/app.h"
#include "framework/asset_protocol.h"
#include "support/app_config.h"
#include "support/env_guard.h"
#include "support/main_loop.h"
#include "support/temp_dir.h"
#include "support/xvfb.h"

namespace orvex::framework {
namespace {

namespace fs = std::filesystem;

// The parent folders are made first because an ofstream does not create them. The stream is a
// temporary, so it is closed by the end of the statement and the bytes are on disk before the next
// step.
void write(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// The bytes a response carries, read from its file when it has one.
std::string body_of(UriSchemeResponse& r) {
  // A response holds its bytes either in `body` or behind the descriptor in `file`; this returns
  // the first kind unchanged.
  if (!r.file) return r.body;
  std::string out(static_cast<std::size_t>(r.file_length), '\0');
  std::size_t got = 0;
  while (got < out.size()) {
    // Reading goes on from the descriptor's current offset, with no seek. For "bytes=2-4" the
    // result is "234" only if the response left the descriptor at offset 2, and a second call on
    // the same response would not start over.
    ssize_t n = read(r.file->get(), out.data() + got, out.size() - got);
    // Zero is the end of the file and a negative value an error; both stop the loop, since `got`
    // would no longer grow.
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  // Cutting to the bytes really read makes a file that is too short show up as a shorter string,
  // not as one padded with NULs.
  out.resize(got);
  return out;
}

// An empty `range` adds no header at all, so the same helper also makes plain whole-file requests.
UriSchemeRequest request_for(std::string address_path, std::string range = "") {
  UriSchemeRequest req;
  req.path = std::move(address_path);
  req.method = "GET";
  if (!range.empty()) req.headers.emplace_back("range", range);
  return req;
}

// "/" + the percent-encoded path, as the address of a file reads after its host.
std::string encoded(const fs::path& p) { return "/" + percent_encode(p.string(), "-_.!~*'()"); }

class AssetScopeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The temporary folder may itself lie behind a symlink. Resolving it here lets the tests
    // compare paths with the resolved ones the scope answers.
    data_ = fs::canonical(dir_.path()) / "app data";
    outside_ = fs::canonical(dir_.path()) / "elsewhere";
    write(data_ / "img" / "a b.png", "inside");
    write(outside_ / "secret.txt", "outside");
    write(outside_ / "clip.mp4", "0123456789");
    fs::create_symlink(outside_ / "secret.txt", data_ / "link-out.txt");
    fs::create_symlink(data_ / "img" / "a b.png", outside_ / "link-in.png");
    // A hard link has no target to resolve: its real path lies in `data_`. The 403 expected for it
    // below therefore cannot come from comparing paths alone.
    fs::create_hard_link(outside_ / "secret.txt", data_ / "hard-out.txt");
  }

  // Each call asks the fixture's own `scope_`, so a file added with `allow_file` counts for the
  // requests after it.
  UriSchemeResponse get(const std::string& address_path, const std::string& range = "") {
    return serve_asset_request(scope_, request_for(address_path, range));
  }

  // `dir_` must stay declared before `scope_`, whose initializer uses its path. The scope is built
  // before SetUp runs, so it is given a folder that is created only afterwards.
  test::TempDir dir_;
  fs::path data_, outside_;
  AssetScope scope_{std::vector<fs::path>{dir_.path() / "app data"}};
};

TEST_F(AssetScopeTest, OnlyFilesWhoseRealPathIsBelowTheFolderAreServed) {
  struct Case {
    std::string address_path;
    int status;
    std::string body;
  };
  // `d` already ends in the encoded folder name, so the rows append to it:
  // "%2Fimg%2F..%2Fimg%2Fa%20b.png?v=2" decodes to "/img/../img/a b.png" with the query left out,
  // which resolves back to the same image.
  std::string d = encoded(data_);
  for (const Case& c : std::vector<Case>{
           {encoded(data_ / "img" / "a b.png"), 200, "inside"},
           {d + "%2Fimg%2F..%2Fimg%2Fa%20b.png?v=2", 200, "inside"},  // ".." that stays inside
           {(data_ / "img" / "a b.png").string(), 200, "inside"},    // unencoded path
           {encoded(outside_ / "link-in.png"), 200, "inside"},       // a link leading in
           {encoded(outside_ / "secret.txt"), 403, ""},
           {encoded(data_ / "link-out.txt"), 403, ""},              // a link leading out
           {encoded(data_ / "hard-out.txt"), 403, ""},              // a hard link to a file outside
           {d + "%2F%2e%2e%2Felsewhere%2Fsecret.txt", 403, ""},      // escaped ".." leading out
           {d + "/../elsewhere/secret.txt", 403, ""},
           {encoded(data_), 403, ""},                                // the folder itself
           {encoded(data_ / "img"), 403, ""},                        // a folder below
           {encoded(data_ / "missing.png"), 404, ""},
           {"/", 400, ""},
           {d + "%00x", 400, ""},
       }) {
    UriSchemeResponse r = get(c.address_path);
    EXPECT_EQ(r.status, c.status) << c.address_path;
    if (c.status == 200) {
      EXPECT_EQ(body_of(r), c.body) << c.address_path;
      // This holds for the whole table because each row answered with 200 asks for a name ending
      // in .png, the link included.
      EXPECT_EQ(r.content_type, "image/png");
    } else {
      EXPECT_FALSE(r.file) << c.address_path;
      // "outside" is the text of secret.txt. Its folder is called "elsewhere", so an error body
      // that quotes this folder's name does not trip the check, while leaked contents do.
      EXPECT_EQ(r.body.find("outside"), std::string::npos);
    }
  }
}

TEST_F(AssetScopeTest, AFileAddedDuringTheRunIsServedAloneAndOnlyByThatScope) {
  // The refusal before the file is added shows that the later 200 comes from `allow_file` and not
  // from the folders of the scope.
  EXPECT_EQ(get(encoded(outside_ / "clip.mp4")).status, 403);
  // The "." in the path is there to be removed: the answer is the resolved path, without it.
  Result<std::string> added = scope_.allow_file(outside_ / "." / "clip.mp4");
  ASSERT_TRUE(added) << added.error();
  EXPECT_EQ(*added, (outside_ / "clip.mp4").string());
  UriSchemeResponse r = get(encoded(outside_ / "clip.mp4"));
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.content_type, "video/mp4");
  EXPECT_EQ(body_of(r), "0123456789");
  EXPECT_EQ(get(encoded(outside_ / "secret.txt")).status, 403);  // its neighbours stay out
  // A file has to exist when it is added; otherwise the system's error text comes back and nothing
  // is allowed.
  EXPECT_EQ(scope_.allow_file(outside_ / "none.mp4").error(), "No such file or directory");
  // A new scope (the next start) has only its folders.
  AssetScope next{std::vector<fs::path>{data_}};
  EXPECT_EQ(serve_asset_request(next, request_for(encoded(outside_ / "clip.mp4"))).status, 403);
}

TEST_F(AssetScopeTest, ByteRangesAnswerPartsOfTheFile) {
  ASSERT_TRUE(scope_.allow_file(outside_ / "clip.mp4"));
  struct Case {
    std::string range;
    int status;
    std::string body;
    std::string content_range;
  };
  // The file has ten bytes, at offsets 0 to 9, and both ends of a range are included. "-3" counts
  // from the end, 10 - 3 = 7, so it gives 7-9. An end of 100 is cut to 9, the first of two ranges
  // alone is answered, and a start of 10 is past the last byte, hence 416.
  for (const Case& c : std::vector<Case>{
           {"bytes=2-4", 206, "234", "bytes 2-4/10"},
           {"bytes=7-", 206, "789", "bytes 7-9/10"},
           {"bytes=-3", 206, "789", "bytes 7-9/10"},
           {"bytes=8-100", 206, "89", "bytes 8-9/10"},
           {"bytes=0-0, 5-6", 206, "0", "bytes 0-0/10"},
           {"bytes=10-", 416, "", "bytes */10"},
           {"bytes=5-2", 200, "0123456789", ""},  // not understood: the whole file
           {"items=1-2", 200, "0123456789", ""},
       }) {
    UriSchemeResponse r = get(encoded(outside_ / "clip.mp4"), c.range);
    EXPECT_EQ(r.status, c.status) << c.range;
    if (c.status != 416) EXPECT_EQ(body_of(r), c.body) << c.range;
    // This stays empty when the header is missing, so the rows with status 200 also check that no
    // range is announced.
    std::string content_range;
    for (auto& [k, v] : r.headers)
      if (k == "Content-Range") content_range = v;
    EXPECT_EQ(content_range, c.content_range) << c.range;
  }
}

TEST(AssetAddress, EncodesThePathWhole) {
  // The slashes of the path are encoded too, which makes the file path a single segment of the
  // address. The "#" has to become %23, or the rest would be read as a fragment.
  EXPECT_EQ(asset_address("/home/u/a b/#1.png"), "asset://localhost/%2Fhome%2Fu%2Fa%20b%2F%231.png");
}

// A page of the program shows an image and fetches a file through the
// scheme; a file outside the scope fails to load.
TEST(AssetScheme, APageReadsFilesOfTheScopeByTheirAddress) {
  test::EnvGuard env;
  if (!test::use_shared_display(env)) GTEST_SKIP() << "Xvfb is not available";
  test::TempDir dir;
  // HOME is changed before the App exists, so a lookup of the home folder during the build finds
  // the temporary one.
  env.set("HOME", dir.path().string());
  fs::path data = fs::canonical(dir.path()) / "data-folder";
  write(data / "note.txt", "hello from the scope");
  write(dir.path() / "outside.txt", "nope");
  AppConfig config = test::app_config(dir.path());
  config.asset_scope = {data};
  config.windows.push_back(WindowConfig{.label = "main", .title = "Orvex"});
  App app(std::move(config));
  ASSERT_TRUE(app.build());
  WebKitWebView* view = app.window("main")->webview();
  // The first page must have finished loading, or the scripts below could run in a document that
  // is about to be replaced.
  ASSERT_TRUE(test::pump_until([&] { return !webkit_web_view_is_loading(view); }));
  std::string inside = asset_address((data / "note.txt").string());
  std::string outside = asset_address((dir.path() / "outside.txt").string());
  EXPECT_EQ(test::run_page_script(view, "const r = await fetch('" + inside + "'); return r.status + ' ' + await r.text();"),
            "200 hello from the scope");
  // The fetch itself has to reject. A response with an error status would return its number here
  // and fail the comparison.
  EXPECT_EQ(test::run_page_script(view, "try { const r = await fetch('" + outside + "'); return String(r.status); }"
                " catch (e) { return 'failed'; }"),
            "failed");
}

}  // namespace
}  // namespace orvex::framework
