// The file browser over real folders (hidden files, links, a large
// folder), the file offer and the drive list.
#include "mobile_pc/mobile_pc_extra.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "framework/app.h"
#include "json/reader.h"
#include "support/app_config.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace orvex::mobile_pc {
namespace {

// The text must be valid JSON, because the parse result is unwrapped without a check.
json::Value params(const std::string& text) { return json::parse(text).value(); }

// Only adds the quotes and escapes nothing, so a path passed here must hold no quote or backslash.
std::string json_text(const std::string& text) { return "\"" + text + "\""; }

// The stream is a temporary, so the file is flushed and closed when the statement ends, and its
// size is already right for the listing that follows.
void touch(const std::filesystem::path& path, std::size_t bytes = 0) { std::ofstream(path) << std::string(bytes, 'x'); }

// Keeps the order of the listing, so a comparison with the result checks the sorting as well as
// which entries are shown.
std::vector<std::string> names(const json::Value& listing) {
  std::vector<std::string> out;
  for (const auto& entry : listing["entries"].as_array()) out.push_back(entry["name"].as_string());
  return out;
}

// The names are chosen so that case matters: by byte value "B.txt" would come before "a.txt", but
// the expected order ignores case within the folders and then within the files.
TEST(FolderList, SortsFoldersFirstHidesDotEntriesAndTreatsLinksAsFiles) {
  test::TempDir dir;
  std::filesystem::create_directory(dir.path() / "b");
  std::filesystem::create_directory(dir.path() / "A");
  touch(dir.path() / "a.txt", 3);
  touch(dir.path() / "B.txt");
  touch(dir.path() / ".hidden");
  std::filesystem::create_directory(dir.path() / ".git");
  std::filesystem::create_directory_symlink(dir.path() / "A", dir.path() / "link");
  // One space before the path and two after it: the listing must still open the folder and answer
  // with the bare path.
  auto listing = phone_folder_list(params(R"({"path":" )" + dir.path().string() + R"(  "})"), {});
  ASSERT_TRUE(listing.ok()) << listing.error();
  EXPECT_EQ(names(*listing), (std::vector<std::string>{"A", "b", "a.txt", "B.txt", "link"}));
  EXPECT_EQ((*listing)["path"], json::Value(dir.path().string())) << "trimmed";
  EXPECT_EQ((*listing)["parent"], json::Value(dir.path().parent_path().string()));
  // Seven entries were made, and the two dot entries are left out of the count as well as the
  // list, so the total is 5.
  EXPECT_EQ((*listing)["total"], json::Value(5));
  EXPECT_EQ((*listing)["more"], json::Value(false));
  const auto& folder = (*listing)["entries"][0];
  EXPECT_EQ(folder["dir"], json::Value(true));
  // A folder has no size of its own to show: null, not 0, which would look like an empty file.
  EXPECT_EQ(folder["size"], json::Value(nullptr));
  EXPECT_EQ(folder["path"], json::Value((dir.path() / "A").string()));
  const auto& file = (*listing)["entries"][2];
  EXPECT_EQ(file["size"], json::Value(3));
  struct stat st {};
  ASSERT_EQ(::stat((dir.path() / "a.txt").c_str(), &st), 0);
  // Whole milliseconds, with the rest of the nanoseconds cut off: 5 s and 1,999,999 ns give 5001.
  EXPECT_EQ(file["modified"], json::Value(static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000));
  const auto& link = (*listing)["entries"][4];
  EXPECT_EQ(link["dir"], json::Value(false));
  // A symbolic link's own size is the length of the target path it stores, so this value also
  // proves that the link wasn't followed.
  EXPECT_EQ(link["size"], json::Value((dir.path() / "A").string().size())) << "the link's own size";
}

TEST(FolderList, PagesALargeFolder) {
  test::TempDir dir;
  // Names run from f1000 to f1449. Equal width keeps text order and number order the same; with
  // plain numbers "f10" would sort before "f2".
  for (int i = 0; i < 450; ++i) touch(dir.path() / ("f" + std::to_string(1000 + i)));
  // The offset is kept as JSON text and spliced in unchanged, so that 2, 2.0, 2e0 and "2" stay
  // different spellings on their way to the parser.
  struct Case {
    std::string offset;
    std::size_t count;
    bool more;
    std::string first;
  } cases[] = {{"0", 200, true, "f1000"},   {"200", 200, true, "f1200"}, {"400", 50, false, "f1400"},
               {"500", 0, false, ""},       {"-1", 200, true, "f1000"},  {"2.5", 200, true, "f1000"},
               {"2.0", 200, true, "f1000"}, {"2e0", 200, true, "f1000"}, {"\"2\"", 200, true, "f1000"}};
  // A page holds at most 200 entries: offset 400 of 450 leaves 50 and no more pages, and 500 gives
  // an empty page, not an error. A negative, fractional, exponent or text offset starts from the
  // beginning, so its first name is f1000 and not f1002.
  for (const Case& c : cases) {
    auto listing = phone_folder_list(params(R"({"path":)" + json_text(dir.path().string()) + R"(,"offset":)" + c.offset + "}"), {});
    ASSERT_TRUE(listing.ok()) << listing.error();
    auto got = names(*listing);
    EXPECT_EQ(got.size(), c.count) << c.offset;
    EXPECT_EQ((*listing)["more"], json::Value(c.more)) << c.offset;
    EXPECT_EQ((*listing)["total"], json::Value(450)) << c.offset;
    // An empty page has no first name, and front() on an empty vector is undefined.
    if (!got.empty()) EXPECT_EQ(got.front(), c.first) << c.offset;
  }
}

TEST(FolderList, DriveLevelRootAndErrors) {
  // Made-up drives, each with its free bytes and then its total, keep the answer independent of
  // the machine.
  std::vector<platform::FixedDrive> drives = {{"/", 10, 20}, {"/home", 5, 7}};
  // A blank path, a missing one, one of the wrong type and parameters that are no object all lead
  // to the drive level.
  for (const char* blank : {R"({"path":"   "})", "{}", R"({"path":5})", "[]"}) {
    auto listing = phone_folder_list(params(blank), drives);
    ASSERT_TRUE(listing.ok()) << blank;
    EXPECT_EQ(*listing, params(R"({"path":"","parent":null,"more":false,"entries":[
        {"name":"/","path":"/","dir":true,"drive":true,"free":10,"total":20},
        {"name":"/home","path":"/home","dir":true,"drive":true,"free":5,"total":7}]})"))
        << blank;
  }
  auto root = phone_folder_list(params(R"({"path":"/"})"), drives);
  ASSERT_TRUE(root.ok()) << root.error();
  // The empty parent is the path of the drive level, so going up from "/" leads to the drive list.
  // That level itself has a null parent, which ends the climb.
  EXPECT_EQ((*root)["parent"], json::Value(""));
  EXPECT_EQ((*root)["entries"][0]["path"].as_string().rfind("/", 0), 0u);
  // Joining the root with a name must not double the slash. With position 0, rfind can match only
  // at the start of the text.
  EXPECT_EQ((*root)["entries"][0]["path"].as_string().rfind("//", 0), std::string::npos);

  auto relative = phone_folder_list(params(R"({"path":"src/x"})"), drives);
  ASSERT_FALSE(relative.ok());
  EXPECT_EQ(relative.error(), "Pick a folder from the list");
  auto missing = phone_folder_list(params(R"({"path":"/no/such/folder"})"), drives);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "Couldn't open the folder: No such file or directory (os error 2)");
  // This path has to exist as a plain file on the machine; otherwise the error would be number 2,
  // as above, and not 20.
  auto file = phone_folder_list(params(R"({"path":"/etc/hostname"})"), drives);
  ASSERT_FALSE(file.ok());
  EXPECT_EQ(file.error(), "Couldn't open the folder: Not a directory (os error 20)");
}

// The real drives against df: the totals are equal, the free space may
// move a little as other programs write.
TEST(FixedDrives, AgreeWithDf) {
  auto drives = platform::logical_drive_list();
  ASSERT_FALSE(drives.empty());
  auto listing = phone_folder_list(params(R"({"path":"   "})"), drives);
  ASSERT_TRUE(listing.ok());
  EXPECT_EQ((*listing)["path"], json::Value(""));
  for (const auto& entry : (*listing)["entries"].as_array()) {
    // With -B1 df prints plain bytes, so its numbers compare with the listing's without any
    // rounding to blocks.
    auto df = test::run_child({"/usr/bin/df", "-B1", "--output=size,avail", entry["path"].as_string()});
    ASSERT_EQ(df.exit_code, 0) << df.err;
    std::istringstream lines(df.out);
    std::string header;
    // The first line holds df's column titles; the two numbers follow on the next.
    std::getline(lines, header);
    std::uint64_t size = 0, avail = 0;
    lines >> size >> avail;
    EXPECT_EQ(entry["total"].as_uint(), size) << entry["path"].as_string();
    auto free = static_cast<double>(entry["free"].as_uint());
    EXPECT_NEAR(free, static_cast<double>(avail), 256.0 * 1024 * 1024) << entry["path"].as_string();
  }
}

TEST(FixedDrives, OneMountPerFixedDevice) {
  // Device 254:0 appears twice and keeps only "/". 8:1 is dropped by the callback, and 0:9 is a
  // devtmpfs without a disk. 8:17 keeps its first mount, whose \040 is the kernel's escape for a
  // space. Its "shared:1" field shows that the number of fields before the dash varies.
  const char* mountinfo =
      "22 1 254:0 / / rw - ext4 /dev/vda rw\n"
      "23 22 254:0 /run/netns /run/netns rw - ext4 /dev/vda rw\n"
      "24 22 8:1 / /media/usb rw - vfat /dev/sdb1 rw\n"
      "25 22 0:9 / /dev rw - devtmpfs devtmpfs rw\n"
      "26 22 8:17 / /data\\040disk rw shared:1 - ext4 /dev/sdc1 rw\n"
      "27 22 8:17 /sub /mnt/b rw - ext4 /dev/sdc1 rw\n";
  // The callback gets the device as "major:minor"; answering true leaves that device out.
  auto mounts = platform::fixed_mounts(mountinfo, [](const std::string& device) { return device == "8:1"; });
  std::vector<std::string> points;
  for (const auto& m : mounts) points.push_back(m.mount_point);
  EXPECT_EQ(points, (std::vector<std::string>{"/", "/data disk"}));
}

class FileOffer : public ::testing::Test {
 protected:
  void SetUp() override { app_ = std::make_unique<framework::App>(test::app_config(dir_.path())); }

  // Builds a sharing function that notes each call and answers with a fixed file. It captures the
  // fixture, so it must not outlive the test.
  ShareFileOffer recorder() {
    return [this](framework::App&, const std::string& phone, const std::string& path, bool auto_download) {
      offered_.push_back(phone + " " + path + " " + (auto_download ? "auto" : "ask"));
      return Result<json::Value>(json::Object{{"fileId", "f1"}, {"name", "x"}, {"size", 3}});
    };
  }

  // Declared before the application, so the folder is removed only after the application using it
  // is destroyed.
  test::TempDir dir_;
  std::unique_ptr<framework::App> app_;
  std::vector<std::string> offered_;
};

TEST_F(FileOffer, HandsAnExistingFileOnWithItsAutoFlag) {
  touch(dir_.path() / "a.txt", 3);
  std::string file = (dir_.path() / "a.txt").string();
  auto sent = phone_file_offer(*app_, "phone-1", params(R"({"path":)" + json_text(file) + R"(,"auto":true})"), recorder());
  ASSERT_TRUE(sent.ok()) << sent.error();
  EXPECT_EQ(*sent, params(R"({"fileId":"f1","name":"x","size":3})"));
  // Only a real boolean true turns the automatic download on; the text "yes" counts as not set, so
  // the phone is asked.
  ASSERT_TRUE(phone_file_offer(*app_, "phone-1", params(R"({"path":)" + json_text(file) + R"(,"auto":"yes"})"), recorder()).ok());
  EXPECT_EQ(offered_, (std::vector<std::string>{"phone-1 " + file + " auto", "phone-1 " + file + " ask"}));

  // An error from the sharing step must reach the phone word for word, not be replaced by the
  // missing-file text.
  ShareFileOffer failing = [](framework::App&, const std::string&, const std::string&, bool) {
    return Result<json::Value>(make_error("The file is over 1 GB"));
  };
  auto refused = phone_file_offer(*app_, "phone-1", params(R"({"path":)" + json_text(file) + "}"), failing);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "The file is over 1 GB");
}

TEST_F(FileOffer, RefusesWhatIsNoLongerAFile) {
  std::filesystem::create_directory(dir_.path() / "folder");
  std::filesystem::create_symlink(dir_.path() / "gone", dir_.path() / "dangling");
  // A missing file, a folder, a link to nothing, a relative path and an empty one all get the same
  // answer.
  for (const std::string& path : {(dir_.path() / "gone").string(), (dir_.path() / "folder").string(),
                                  (dir_.path() / "dangling").string(), std::string("a.txt"), std::string("")}) {
    auto refused = phone_file_offer(*app_, "phone-1", params(R"({"path":)" + json_text(path) + "}"), recorder());
    ASSERT_FALSE(refused.ok()) << path;
    EXPECT_EQ(refused.error(), "That file isn't there any more") << path;
  }
  EXPECT_EQ(phone_file_offer(*app_, "phone-1", params("{}"), recorder()).error(), "That file isn't there any more");
  // The refusals come before the sharing function is called, so nothing was recorded.
  EXPECT_TRUE(offered_.empty());
}

}  // namespace
}  // namespace orvex::mobile_pc
