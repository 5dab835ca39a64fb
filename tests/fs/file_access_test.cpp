// Whole-file reads and saves on real files, through the program's
// dispatcher where the bridge shapes the answer.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <string>

#include "commands/command.h"
#include "commands/registry.h"
#include "common/base64.h"
#include "fs/file_access.h"
#include "support/command_invoke.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"

namespace orvex::fs {
namespace {

namespace stdfs = std::filesystem;

// Adds quotes without escaping, so it suits text such as base64 that needs none.
std::string json_text(const std::string& text) { return "\"" + text + "\""; }

// Writes in blocks of 1 MiB, so a file of many megabytes does not have to be held in memory whole.
// A size of 2,500,000 gives two blocks of 1,048,576 bytes and one of 402,848.
void sized_file(const stdfs::path& file, std::uint64_t size, char fill) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  std::string block(1 << 20, fill);
  for (std::uint64_t left = size; left > 0;) {
    // The smaller value is taken in 64 bits before the cast, so the narrowing cannot cut it short.
    std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, block.size()));
    out.write(block.data(), static_cast<std::streamsize>(n));
    left -= n;
  }
}

// Looks at this one folder without going deeper, and includes names that start with a dot, as the
// save's temporary names do. The order is whatever the system gives, so callers compare with at
// most one file.
std::vector<stdfs::path> temp_files(const stdfs::path& folder) {
  std::vector<stdfs::path> found;
  for (const auto& entry : stdfs::directory_iterator(folder))
    if (entry.path().extension() == ".tmp") found.push_back(entry.path());
  return found;
}

TEST(FileRead, EachLimitTakesItsSizeAndRefusesOneByteMore) {
  test::TempDir dir;
  struct Case {
    const char* what;
    std::uint64_t limit;
    // The text reader refuses zero bytes, so its file is filled with letters; the other two
    // readers take any byte.
    char fill;
    // The three readers share one signature, so a plain function pointer lets a single loop test
    // them all.
    Result<std::string> (*read)(const std::string&);
    const char* refusal;
  } cases[] = {
      {"text", kTextEditLimit, 'a', read_text_file, "File is too large to edit (maximum 8 MB)."},
      {"base64", kInlineAttachLimit, '\0', read_file_as_base64, "File is too large to attach inline (maximum 20 MB)."},
      {"bytes", kPreviewLimit, '\0', read_file_bytes, "File is too large to preview (maximum 25 MB)."},
  };
  const stdfs::path file = dir / "big";
  for (const Case& c : cases) {
    sized_file(file, c.limit, c.fill);
    EXPECT_TRUE(c.read(file.string()).ok()) << c.what;
    // The added byte is a zero, which the text reader would refuse as binary. The expected answer
    // is still the one about size, so the size is checked before the content.
    stdfs::resize_file(file, c.limit + 1);
    Result<std::string> over = c.read(file.string());
    ASSERT_FALSE(over.ok()) << c.what;
    EXPECT_EQ(over.error(), c.refusal);
  }
}

TEST(FileRead, TextChecksAndSystemTexts) {
  test::TempDir dir;
  test::write_file(dir / "bom.txt", "\xEF\xBB\xBFone\r\ntwo");
  // The length is given because the zero byte would otherwise end the string after its first byte.
  test::write_file(dir / "zero-and-bad.txt", std::string("\xFF\0x", 3));
  test::write_file(dir / "bad.txt", "ok \xFF");
  test::write_file(dir / "empty.txt", "");
  stdfs::create_directory(dir / "folder");
  const std::string missing = (dir / "missing.txt").string();

  // The byte order mark and the CRLF come back unchanged, so saving the text again does not alter
  // the file.
  EXPECT_EQ(read_text_file((dir / "bom.txt").string()).value(), "\xEF\xBB\xBFone\r\ntwo");
  // This file has both a zero byte and invalid UTF-8; the check for zero bytes comes first and
  // decides the message.
  EXPECT_EQ(read_text_file((dir / "zero-and-bad.txt").string()).error(), "Binary files cannot be edited.");
  EXPECT_EQ(read_text_file((dir / "bad.txt").string()).error(), "File is not valid UTF-8.");
  EXPECT_EQ(read_text_file((dir / "empty.txt").string()).value(), "");
  EXPECT_EQ(read_file_as_base64((dir / "empty.txt").string()).value(), "");
  // The base64 reader does not look at the content, so bytes the text reader refuses are encoded
  // as they are.
  EXPECT_EQ(read_file_as_base64((dir / "bad.txt").string()).value(), base64_encode("ok \xFF"));
  // The three readers answer alike for a folder and for a missing path. The second message carries
  // the path and the system's own text and number.
  for (auto read : {read_text_file, read_file_as_base64, read_file_bytes}) {
    EXPECT_EQ(read((dir / "folder").string()).error(), "Not a file");
    EXPECT_EQ(read(missing).error(), missing + ": No such file or directory (os error 2)");
  }
}

TEST(FileRead, BinaryFileAnswersRawBytesOrBase64) {
  test::TempDir dir;
  // The six bytes are a zero, 0x01, 0xFF and the letters "png". The explicit length keeps the
  // leading zero from ending the string at once.
  const std::string bytes("\0\x01\xFFpng", 6);
  test::write_file(dir / "image.png", bytes);
  framework::StateRegistry states;
  const std::string body = R"({"path":")" + (dir / "image.png").string() + R"("})";

  // A channel that carries bytes gets them as they are.
  std::promise<std::string> raw;
  framework::InvokeRequest request;
  request.command = "read_binary_file";
  request.window_label = "main";
  request.body = body;
  // Whichever callback runs fills the promise. The JSON one puts "json " in front, so an answer on
  // the wrong channel cannot equal the file's bytes.
  commands::handle_invoke(nullptr, &states, std::move(request),
                          framework::Responder([&](bool, std::string json) { raw.set_value("json " + json); },
                                               [&](std::string data) { raw.set_value(data); }));
  auto answer = raw.get_future();
  // The bounded wait turns a missing answer into a failed test; get() alone would block without
  // end.
  ASSERT_EQ(answer.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_EQ(answer.get(), bytes);

  // A JSON-only channel gets the base64 text.
  test::CommandAnswer text = test::invoke_command(states, "read_binary_file", body);
  EXPECT_TRUE(text.ok);
  EXPECT_EQ(text.json, json_text(base64_encode(bytes)));
  // An empty file is answered with an empty JSON string, not with null.
  test::write_file(dir / "empty", "");
  EXPECT_EQ(test::invoke_command(states, "read_binary_file", R"({"path":")" + (dir / "empty").string() + R"("})").json,
            "\"\"");
}

TEST(FileSave, KeepsBytesLinksAndNeverLeavesATemporaryFile) {
  test::TempDir dir;
  test::EnvGuard env;
  // The save and the read both expand "~" through HOME, which keeps them inside the temporary
  // folder.
  env.set("HOME", dir.path().string());
  framework::StateRegistry states;
  // The literal is split after the byte order mark because "c" is a hex digit and would be read as
  // part of the \xBF escape. The text mixes CRLF, LF and a lone CR to show that no line ending is
  // converted.
  const std::string content = "\xEF\xBB\xBF" "crlf\r\nlf\nlone cr\rend";
  ASSERT_TRUE(save_text_file("~/notes.txt", content).ok());
  EXPECT_EQ(test::read_file(dir / "notes.txt"), content);
  EXPECT_EQ(read_text_file("~/notes.txt").value(), content);

  // Through a link: the linked file changes, the link stays a link, and the
  // file keeps its permissions.
  test::write_file(dir / "real.txt", "old");
  ::chmod((dir / "real.txt").c_str(), 0640);
  stdfs::create_symlink(dir / "real.txt", dir / "link.txt");
  test::CommandAnswer saved = test::invoke_command(
      states, "write_text_file", R"({"path":")" + (dir / "link.txt").string() + R"(","content":"new"})");
  EXPECT_TRUE(saved.ok);
  // A command without a result answers with JSON null.
  EXPECT_EQ(saved.json, "null");
  EXPECT_TRUE(stdfs::is_symlink(dir / "link.txt"));
  EXPECT_EQ(test::read_file(dir / "real.txt"), "new");
  // The mode 0640 was set before the save, and the mask leaves just the nine permission bits to
  // compare.
  EXPECT_EQ(stdfs::status(dir / "real.txt").permissions() & stdfs::perms::all,
            stdfs::perms::owner_read | stdfs::perms::owner_write | stdfs::perms::group_read);
  EXPECT_TRUE(temp_files(dir.path()).empty());

  stdfs::create_directory(dir / "folder");
  // A folder is refused before any writing, and so is the root, which has no file name to save
  // under.
  EXPECT_EQ(save_text_file("~/folder", "x").error(), "Cannot save text to a directory.");
  EXPECT_EQ(save_text_file("/", "x").error(), "Cannot save text to a directory.");
}

// A save cut short by a crash leaves its temporary file behind: a child
// process saves past its file-size limit and is killed by SIGXFSZ in the
// middle of writing. The copy of an owner-only file stays owner-only, and a
// finished save gives a new file the usual mode.
TEST(FileSave, TemporaryCopiesAreNeverReadableByOthers) {
  test::TempDir dir;
  const stdfs::path secret = dir / ".env";
  test::write_file(secret, "TOKEN=1\n");
  ::chmod(secret.c_str(), 0600);

  // The signal ends the whole process that exceeds the limit, so the save has to run in a child.
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The save writes 65,536 bytes against a limit of 4,096, so it is stopped partway. The core
    // limit of zero prevents a core dump. The signal goes back to its default action, because if
    // it were ignored the write would just fail with an error. Should the save return after all,
    // _exit ends the child without running the parent's test code or cleanup.
    rlimit none{0, 0}, small{4096, 4096};
    ::setrlimit(RLIMIT_CORE, &none);
    ::setrlimit(RLIMIT_FSIZE, &small);
    ::signal(SIGXFSZ, SIG_DFL);
    (void)save_text_file(secret.string(), std::string(1 << 16, 's'));
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // If the child ended in another way, the checks on the leftover file would prove nothing, so the
  // test stops here.
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;
  std::vector<stdfs::path> left = temp_files(dir.path());
  ASSERT_EQ(left.size(), 1u);
  struct stat st {};
  ASSERT_EQ(::stat((dir / left.front()).c_str(), &st), 0);
  // The leftover is a half-written file, so its mode must have been narrowed before the save
  // finished, not as a last step.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // The content goes to the temporary file first, so a save that dies midway leaves the old text
  // whole.
  EXPECT_EQ(test::read_file(secret), "TOKEN=1\n");

  ASSERT_TRUE(save_text_file(secret.string(), "TOKEN=2\n").ok());
  ASSERT_EQ(::stat(secret.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // The mask can be read only by setting it, so it is set to 022 and put back at once.
  const mode_t mask = ::umask(022);
  ::umask(mask);
  ASSERT_TRUE(save_text_file((dir / "fresh.txt").string(), "new").ok());
  ASSERT_EQ(::stat((dir / "fresh.txt").c_str(), &st), 0);
  // A new file gets 0666 less the mask's bits, which is 0644 under a mask of 022.
  EXPECT_EQ(st.st_mode & 0777, 0666u & ~mask);
}

TEST(FileSave, TemporaryNamesAreTakenInTurn) {
  test::TempDir dir;
  const std::string target = (dir / "doc.md").string();
  // A fixed stamp makes the temporary names predictable, so the test can occupy them beforehand.
  const std::uint64_t stamp = 1234567890123456789ull;
  const std::string prefix = (dir / (".doc.md.orvex-" + std::to_string(::getpid()) + "-" + std::to_string(stamp) + "-")).string();
  // The first name is taken by a stray file, so the save has to move on to number 1. The stray
  // must be neither overwritten nor removed.
  test::write_file(prefix + "0.tmp", "stray");
  ASSERT_TRUE(save_file_atomically(target, "saved", "folder", stamp).ok());
  EXPECT_EQ(test::read_file(target), "saved");
  EXPECT_EQ(temp_files(dir.path()), std::vector<stdfs::path>{prefix + "0.tmp"});
  EXPECT_EQ(test::read_file(prefix + "0.tmp"), "stray");

  // With number 0 already there, this takes 1 to 99 and so all of the 100 names the save tries. It
  // then gives up and leaves the target as it was.
  for (int attempt = 1; attempt < 100; ++attempt) test::write_file(prefix + std::to_string(attempt) + ".tmp", "");
  EXPECT_EQ(save_file_atomically(target, "lost", "folder", stamp).error(), "Could not create a temporary save file.");
  EXPECT_EQ(test::read_file(target), "saved");

  // A missing folder is not a name clash, so trying further numbers would not help. The message
  // names attempt 0, which shows that the save stops at the first one.
  const std::string missing = (dir / "no-folder" / "doc.md").string();
  EXPECT_EQ(save_file_atomically(missing, "x", "folder", stamp).error(),
            (dir / "no-folder" / (".doc.md.orvex-" + std::to_string(::getpid()) + "-" + std::to_string(stamp) + "-0.tmp"))
                    .string() +
                ": No such file or directory (os error 2)");
}

TEST(FileSave, TooLargeContentTouchesNothing) {
  test::TempDir dir;
  test::EnvGuard env;
  // This home folder does not exist yet, so the check below can tell whether a refused save
  // created anything.
  env.set("HOME", (dir / "home").string());
  EXPECT_EQ(save_text_file("~/big.txt", std::string(kTextEditLimit + 1, 'a')).error(),
            "File is too large to save (maximum 8 MB).");
  EXPECT_FALSE(stdfs::exists(dir / "home"));
  stdfs::create_directory(dir / "home");
  // Content of exactly the limit is accepted; the refused one above was a single byte longer.
  EXPECT_TRUE(save_text_file("~/big.txt", std::string(kTextEditLimit, 'a')).ok());
  EXPECT_EQ(stdfs::file_size(dir / "home" / "big.txt"), kTextEditLimit);
}

TEST(FileSave, Base64IsDecodedStrictlyBeforeAnythingIsWritten) {
  test::TempDir dir;
  const std::string target = (dir / "out.bin").string();
  // Each text breaks a different rule: "-" is not in the standard alphabet, five symbols leave one
  // over, the B in "AB==" sets bits that belong to no byte, and "AA" lacks its padding.
  for (const char* bad : {"abc-", "AAAAA", "AB==", "AA"}) {
    Status r = write_base64_file(target, bad);
    // The decoder's message is passed on unchanged, so the test asks the decoder for the expected
    // text.
    EXPECT_EQ(r.error(), base64_decode(bad).error()) << bad;
    EXPECT_FALSE(stdfs::exists(target)) << bad;
  }
  stdfs::create_directory(dir / "folder");
  // Both the data and the target are wrong here, and the data is reported first. Symbol 45 is the
  // character code of "-", and the offset counts from zero.
  EXPECT_EQ(write_base64_file((dir / "folder").string(), "abc-").error(), "Invalid symbol 45, offset 3.");
  // "AAAA" decodes without error to three zero bytes, so the check of the target is reached.
  EXPECT_EQ(write_base64_file((dir / "folder").string(), "AAAA").error(), "Cannot save to a directory.");
  ASSERT_TRUE(write_base64_file(target, base64_encode("\x89PNG")).ok());
  EXPECT_EQ(test::read_file(target), "\x89PNG");
  EXPECT_TRUE(temp_files(dir.path()).empty());
}

TEST(FileNames, Sanitized) {
  struct Case {
    const char* name;
    const char* safe;
  } cases[] = {
      {"résumé final.pdf", "r-sum--final.pdf"},
      {"../x", "x"},
      {"a\\b\\c.txt", "c.txt"},
      {"dir/name.txt/.", "name.txt"},
      {"...", "attachment"},
      {"..", "attachment"},
      {"x/..", "attachment"},
      {"", "attachment"},
      {"-.a.-", ".a."},
      {"日本語", "attachment"},
      {"a b", "a-b"},
  };
  // Only the last part after either kind of slash counts. Each character outside the permitted set
  // becomes one dash, not one per byte: "résumé final.pdf" gives "r-sum--final.pdf". Dashes at the
  // ends are trimmed while dots stay, so "-.a.-" gives ".a.". A name with nothing usable left,
  // such as "日本語" or "...", becomes "attachment".
  for (const Case& c : cases) EXPECT_EQ(sanitize_file_name(c.name), c.safe) << c.name;
  // Long names are cut to 80 characters.
  EXPECT_EQ(sanitize_file_name(std::string(100, 'x')), std::string(80, 'x'));
}

TEST(FileCommands, ArgumentsAreTheBridgesToCheck) {
  framework::StateRegistry states;
  struct Case {
    const char* command;
    const char* body;
    const char* key;
  } cases[] = {
      {"read_text_file", "{}", "path"},
      {"write_text_file", R"({"path":"/tmp/x"})", "content"},
      {"write_base64_file", R"({"path":5,"data":""})", "path"},
      {"read_file_base64", R"({"path":null})", "path"},
  };
  // The cases cover a missing key, a missing second key, a number in place of a string, and null.
  // Each is refused with the key and the command named, for instance `content` for
  // `write_text_file`.
  for (const Case& c : cases) {
    test::CommandAnswer answer = test::invoke_command(states, c.command, c.body);
    EXPECT_FALSE(answer.ok) << c.command;
    EXPECT_NE(answer.json.find(std::string("invalid args `") + c.key + "` for command `" + c.command + "`"),
              std::string::npos)
        << answer.json;
  }
}

}  // namespace
}  // namespace orvex::fs
