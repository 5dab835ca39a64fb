// Create, rename, move, copy and delete on real folders with real links.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fs/file_operations.h"
#include "fs/folder_listing.h"
#include "fs/reveal.h"
#include "support/command_invoke.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"

namespace orvex::fs {
namespace {

namespace stdfs = std::filesystem;

// The name in this message is the last part of the path: creating "a/b" where it exists reports
// "b".
std::string exists_text(const std::string& name) {
  return "A file or folder " + name + " already exists at this location. Please choose a different name.";
}

// Gives paths relative to the root, with a slash after folders, sorted because the iteration order
// is not fixed. Two results can then be compared directly to show that nothing changed. A link to
// a folder also gets the slash, but the iterator does not go into it.
std::vector<std::string> tree(const stdfs::path& root) {
  std::vector<std::string> out;
  for (const auto& e : stdfs::recursive_directory_iterator(root))
    out.push_back(stdfs::relative(e.path(), root).string() + (e.is_directory() ? "/" : ""));
  std::sort(out.begin(), out.end());
  return out;
}

TEST(FileOperations, CreateMakesNestedPathsAndNeverReplaces) {
  test::TempDir dir;
  test::EnvGuard env;
  env.set("HOME", dir.path().string());
  const std::string root = dir.path().string();

  // The folder may be given as "~", and the answer is the expanded path. The missing folders a and
  // a/b are made on the way.
  EXPECT_EQ(create_path("~", "a/b/c.txt", false).value(), root + "/a/b/c.txt");
  EXPECT_TRUE(stdfs::is_regular_file(dir / "a" / "b" / "c.txt"));
  EXPECT_EQ(stdfs::file_size(dir / "a" / "b" / "c.txt"), 0u);
  // The trailing slash is dropped and a file is made, so the flag decides between file and folder,
  // not the spelling of the name.
  EXPECT_EQ(create_path(root, "x/", false).value(), root + "/x");
  EXPECT_TRUE(stdfs::is_regular_file(dir / "x"));
  EXPECT_EQ(create_path(root, "d/e", true).value(), root + "/d/e");
  EXPECT_TRUE(stdfs::is_directory(dir / "d" / "e"));

  struct Case {
    const char* name;
    const char* message;
  } refusals[] = {
      {"x", "A file or folder x already exists at this location. Please choose a different name."},
      {"a/b", "A file or folder b already exists at this location. Please choose a different name."},
      {"/x", "A file or folder name cannot start with a slash."},
      {"  ", "A file or folder name must be provided."},
      {"a/../b", "The name a/../b is not valid as a file or folder name. Please choose a different name."},
  };
  // The first two cases rely on x and a/b made above. A folder blocks a new file of the same name
  // just as a file does. "a/../b" is refused as a name and is not resolved to b.
  for (const Case& c : refusals) EXPECT_EQ(create_path(root, c.name, false).error(), c.message) << c.name;
  // Since x is a file, nothing can be made below it, and the system's own message is given without
  // a path.
  EXPECT_EQ(create_path(root, "x/inner", false).error(), "Not a directory (os error 20)");
}

TEST(FileOperations, CopiesTakeTheNextFreeName) {
  test::TempDir dir;
  const std::string root = dir.path().string();
  test::write_file(dir / "notes.txt", "n");
  test::write_file(dir / ".env", "e");
  test::write_file(dir / "archive.tar.gz", "a");
  ::chmod((dir / "notes.txt").c_str(), 0750);

  // The first copy gets no number; counting starts at 2 with the second.
  EXPECT_EQ(copy_path(root + "/notes.txt", root).value(), root + "/notes copy.txt");
  EXPECT_EQ(copy_path(root + "/notes.txt", root).value(), root + "/notes copy 2.txt");
  // A leading dot does not start an extension, so the suffix goes after the whole name ".env".
  EXPECT_EQ(copy_path(root + "/.env", root).value(), root + "/.env copy");
  // Just the last extension is kept apart, so the suffix lands between ".tar" and ".gz".
  EXPECT_EQ(copy_path(root + "/archive.tar.gz", root).value(), root + "/archive.tar copy.gz");
  EXPECT_EQ(test::read_file(dir / "notes copy 2.txt"), "n");
  // The source was given mode 0750, which a newly made file would not get by default, so equal
  // bits mean they were carried over.
  EXPECT_EQ(stdfs::status(dir / "notes copy.txt").permissions() & stdfs::perms::all,
            stdfs::status(dir / "notes.txt").permissions() & stdfs::perms::all);
  stdfs::create_directory(dir / "sub");
  // The name is free in this folder, so the copy keeps it without a suffix.
  EXPECT_EQ(copy_path(root + "/notes.txt", root + "/sub").value(), root + "/sub/notes.txt");
  EXPECT_EQ(copy_name_candidate("notes.txt", 7), "notes copy 7.txt");
}

TEST(FileOperations, FolderCopiesFollowLinksButNotLoops) {
  test::TempDir dir;
  const std::string root = dir.path().string();
  test::write_file(dir / "src" / "a.txt", "a");
  test::write_file(dir / "src" / "deep" / "b.txt", "b");
  test::write_file(dir / "shared" / "c.txt", "c");
  // The linked folder lies outside src, so its content can reach the copy only if the link is
  // followed.
  stdfs::create_directory_symlink(dir / "shared", dir / "src" / "linked");
  stdfs::create_directory(dir / "dest");

  EXPECT_EQ(copy_path(root + "/src", root + "/dest").value(), root + "/dest/src");
  EXPECT_EQ(tree(dir / "dest"), (std::vector<std::string>{"src/", "src/a.txt", "src/deep/", "src/deep/b.txt",
                                                          "src/linked/", "src/linked/c.txt"}));
  // The copy holds a real folder with its own c.txt, so it no longer depends on the shared one.
  EXPECT_FALSE(stdfs::is_symlink(dir / "dest" / "src" / "linked"));

  // A folder copied into its own subfolder would keep meeting its own copy, so the target is
  // checked first. The same message covers a move of a folder into itself.
  EXPECT_EQ(copy_path(root + "/src", root + "/src/deep").error(), "Cannot paste a folder into itself.");
  EXPECT_EQ(move_path(root + "/src", root + "/src").error(), "Cannot paste a folder into itself.");
  // The rule is for folders; a file may be copied to a deeper place in the same tree.
  EXPECT_EQ(copy_path(root + "/src/a.txt", root + "/src/deep").value(), root + "/src/deep/a.txt");

  // A link back up the tree stops the copy with the loop's text.
  stdfs::create_directory_symlink(dir / "src", dir / "src" / "deep" / "up");
  // A new target folder is used so that the existing dest/src cannot cause a name clash. The link
  // "up" points at src, which contains "up" again; the number 40 is Linux's code for too many
  // links.
  stdfs::create_directory(dir / "dest2");
  EXPECT_EQ(copy_path(root + "/src", root + "/dest2").error(),
            root + "/src/deep/up: Too many levels of symbolic links (os error 40)");
  // A link into the place the copy is written.
  stdfs::remove(dir / "src" / "deep" / "up");
  // The link may be made before its target exists. Once dest3 is there, following the link from
  // src leads into the folder being filled, so the copy has to fail instead of feeding on its own
  // output.
  stdfs::create_directory_symlink(dir / "dest3", dir / "src" / "deep" / "into-copy");
  stdfs::create_directory(dir / "dest3");
  EXPECT_FALSE(copy_path(root + "/src", root + "/dest3").ok());

  EXPECT_EQ(copy_path(root + "/missing", root).error(), root + "/missing: No such file or directory");
  // The target must be a folder; an existing file is refused by its path.
  EXPECT_EQ(copy_path(root + "/src/a.txt", root + "/src/a.txt").error(), root + "/src/a.txt is not a folder");
}

TEST(FileOperations, MovesNeverReplace) {
  test::TempDir dir;
  const std::string root = dir.path().string();
  test::write_file(dir / "a" / "item.txt", "mine");
  test::write_file(dir / "b" / "item.txt", "theirs");
  stdfs::create_directory(dir / "c");

  // Moving an item to the folder it is already in succeeds and changes nothing, although its name
  // is taken there by the item itself.
  EXPECT_EQ(move_path(root + "/a/item.txt", root + "/a").value(), root + "/a/item.txt");
  EXPECT_EQ(move_path(root + "/a/item.txt", root + "/b").error(), exists_text("item.txt"));
  EXPECT_EQ(test::read_file(dir / "b" / "item.txt"), "theirs");
  // A dangling link holds the name too.
  stdfs::create_symlink(dir / "nowhere", dir / "c" / "item.txt");
  // A check that follows the link would report that nothing exists here, so the name has to be
  // tested on the link itself. Once the link is removed, the same move succeeds.
  EXPECT_EQ(move_path(root + "/a/item.txt", root + "/c").error(), exists_text("item.txt"));
  stdfs::remove(dir / "c" / "item.txt");
  EXPECT_EQ(move_path(root + "/a/item.txt", root + "/c").value(), root + "/c/item.txt");
  EXPECT_EQ(test::read_file(dir / "c" / "item.txt"), "mine");
  EXPECT_EQ(move_path(root + "/a/gone", root + "/c").error(), root + "/a/gone: No such file or directory");
}

TEST(FileOperations, Renames) {
  test::TempDir dir;
  const std::string root = dir.path().string();
  test::write_file(dir / "old" / "f.txt", "f");
  test::write_file(dir / "other.txt", "o");
  test::write_file(dir / "real.txt", "r");
  stdfs::create_symlink(dir / "real.txt", dir / "link.txt");

  // Renaming to the present name is a success and not a clash with itself.
  EXPECT_EQ(rename_path(root + "/old", "old").value(), root + "/old");
  // The new name is taken relative to the parent folder, so this would put old inside itself.
  EXPECT_EQ(rename_path(root + "/old", "old/inner").error(), "Cannot move a folder into itself.");
  EXPECT_EQ(rename_path(root + "/other.txt", "old").error(), exists_text("old"));
  // A link renamed onto its own target is refused; the target stays.
  EXPECT_EQ(rename_path(root + "/link.txt", "real.txt").error(), exists_text("real.txt"));
  EXPECT_EQ(test::read_file(dir / "real.txt"), "r");
  // A name with a slash moves the folder, and the missing parent "sub" is made first; the content
  // goes along.
  EXPECT_EQ(rename_path(root + "/old", "sub/new").value(), root + "/sub/new");
  EXPECT_TRUE(stdfs::is_regular_file(dir / "sub" / "new" / "f.txt"));
  EXPECT_EQ(rename_path(root + "/missing", "x").error(), root + "/missing: No such file or directory");
  EXPECT_EQ(rename_path(root + "/other.txt", "/x").error(), "A file or folder name cannot start with a slash.");
  // The new name is resolved against the parent folder, which the root does not have.
  EXPECT_EQ(rename_path("/", "x").error(), "File has no parent directory.");
}

TEST(FileOperations, DeleteRemovesTreesAndLinksOnly) {
  test::TempDir dir;
  framework::StateRegistry states;
  const std::string root = dir.path().string();
  test::write_file(dir / "tree" / "a" / "b.txt", "b");
  test::write_file(dir / "kept" / "k.txt", "k");
  stdfs::create_directory_symlink(dir / "kept", dir / "link");
  stdfs::create_symlink(dir / "nowhere", dir / "dangling");

  // This deletion goes through the dispatcher, which answers null on success; the others call the
  // function directly.
  EXPECT_EQ(test::invoke_command(states, "delete_path", R"({"path":")" + root + R"(/tree"})").json, "null");
  EXPECT_FALSE(stdfs::exists(dir / "tree"));
  // The link goes and the folder it points to stays, content included.
  EXPECT_TRUE(delete_path(root + "/link").ok());
  EXPECT_TRUE(stdfs::exists(dir / "kept" / "k.txt"));
  EXPECT_TRUE(delete_path(root + "/dangling").ok());
  // The test asks for the link itself, because exists() follows links and would be false for a
  // dangling one even before the deletion.
  EXPECT_FALSE(stdfs::is_symlink(dir / "dangling"));
  // Deleting the same path a second time is an error, not a silent success.
  EXPECT_EQ(delete_path(root + "/tree").error(), root + "/tree: No such file or directory");
}

// Names that read as paths where a backslash is a separator. Here a
// backslash is an ordinary character: the listed path keeps the name's
// bytes, and each operation acts on that one file, never on the folders the
// name would point at with its backslashes turned into slashes.
TEST(FileOperations, ListedNamesWithBackslashesAreActedOnExactly) {
  test::TempDir dir;
  // The project lies three levels down, so that even "..\.." read with slashes ends at "top",
  // inside the temporary folder.
  const stdfs::path project = dir / "top" / "mid" / "project";
  const std::string root = project.string();
  // What a slash form of each name would reach.
  test::write_file(project / "a" / "b" / "keep.txt", "inner");
  test::write_file(dir / "top" / "mid" / "x" / "keep.txt", "sibling");
  test::write_file(dir / "top" / "keep.txt", "two up");
  stdfs::create_directory(project / "dest");
  const char* names[] = {"a\\b", "..\\x", "..\\..", "plain.txt", "ends in a space "};
  // Each file holds its own name as content, so a later read shows which file an operation really
  // touched.
  for (const char* name : names) test::write_file(project / name, name);
  // The snapshot covers the whole temporary folder, so a change outside the project would show as
  // well.
  const std::vector<std::string> before = tree(dir.path());

  // Takes the path from the folder listing instead of building it, so the operations get exactly
  // what a listing hands out. A name that is not listed gives a text that cannot equal the
  // expected path.
  auto listed_path = [&](const std::string& name) {
    const std::vector<records::DirEntry> entries = list_dir(root).value();
    for (const records::DirEntry& entry : entries)
      if (entry.name == name) return entry.path;
    return std::string("<not listed>");
  };
  for (const std::string name : names) {
    SCOPED_TRACE(name);
    const std::string path = listed_path(name);
    EXPECT_EQ(path, root + "/" + name);

    EXPECT_EQ(rename_path(path, "renamed").value(), root + "/renamed");
    EXPECT_EQ(test::read_file(project / "renamed"), name);
    // A typed name takes either slash as a separator, so the way back is a
    // plain rename.
    stdfs::rename(project / "renamed", project / name);
    // The dest folder is empty at the start of each round, so the copy keeps the plain name.
    EXPECT_EQ(copy_path(path, root + "/dest").value(), root + "/dest/" + name);
    EXPECT_EQ(test::read_file(project / "dest" / name), name);
    // The copy now holds the name in dest, so the move is refused. Deleting the copy clears the
    // way for the move there and back, after which the tree must equal the snapshot.
    EXPECT_EQ(move_path(path, root + "/dest").error(), exists_text(name));
    EXPECT_TRUE(delete_path(root + "/dest/" + name).ok());
    EXPECT_EQ(move_path(path, root + "/dest").value(), root + "/dest/" + name);
    EXPECT_EQ(move_path(root + "/dest/" + name, root).value(), path);
    EXPECT_EQ(tree(dir.path()), before);

    EXPECT_TRUE(delete_path(path).ok());
    EXPECT_FALSE(stdfs::exists(project / name));
    // The snapshot less this one entry is what must remain, so the deletion may not take a
    // neighbour or a folder along. The file is then written again for the next round.
    std::vector<std::string> expected = before;
    std::erase(expected, "top/mid/project/" + name);
    EXPECT_EQ(tree(dir.path()), expected);
    test::write_file(project / name, name);
  }
}

// A path that steps out through ".." is refused by every operation, before
// anything on disk changes.
TEST(FileOperations, PathsThatStepOutAreRefused) {
  test::TempDir dir;
  const std::string root = (dir / "project").string();
  test::write_file(dir / "project" / "f.txt", "f");
  test::write_file(dir / "important" / "keep.txt", "k");
  const std::vector<std::string> before = tree(dir.path());
  // This path leads to a real folder with a file in it, so the refusals come from the ".." and not
  // from a missing path.
  const std::string out = root + "/../important";
  const std::string refused = out + ": a path that steps out of its folder through \"..\" is refused.";

  // The refused path is tried as the source first, then as the target of a move and a copy, and
  // last as the place to create in and to reveal.
  EXPECT_EQ(delete_path(out).error(), refused);
  EXPECT_EQ(rename_path(out, "x").error(), refused);
  EXPECT_EQ(move_path(out, root).error(), refused);
  EXPECT_EQ(copy_path(out, root).error(), refused);
  EXPECT_EQ(move_path(root + "/f.txt", out).error(), refused);
  EXPECT_EQ(copy_path(root + "/f.txt", out).error(), refused);
  EXPECT_EQ(create_path(out, "new.txt", false).error(), refused);
  EXPECT_EQ(reveal_path(out).error(), refused);
  EXPECT_EQ(tree(dir.path()), before);
}

// Only regular files are read: a device reached through a link, a pipe and
// a socket are named in the answer and passed over, and the rest of the
// folder is copied.
TEST(FileOperations, CopiesPassOverDevicesPipesAndSockets) {
  test::TempDir dir;
  const std::string root = dir.path().string();
  test::write_file(dir / "src" / "a.txt", "a");
  test::write_file(dir / "src" / "deep" / "b.txt", "b");
  // Reading /dev/zero does not end, so following this link and copying its content would never
  // finish.
  stdfs::create_symlink("/dev/zero", dir / "src" / "data");
  // Opening a pipe to read waits for a writer, and there is none here, so the copy has to
  // recognise it without opening it that way.
  ASSERT_EQ(::mkfifo((dir / "src" / "deep" / "pipe").c_str(), 0600), 0);
  int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socket_path = (dir / "src" / "sock").string();
  // The address has a fixed size, and the strict comparison leaves room for the closing zero,
  // which the zeroed structure already holds.
  ASSERT_LT(socket_path.size(), sizeof address.sun_path);
  std::copy(socket_path.begin(), socket_path.end(), address.sun_path);
  // Binding creates the socket's entry in the folder, and the entry stays after the socket is
  // closed.
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ::close(sock);
  stdfs::create_directory(dir / "dest");

  // The answer is an error although the rest was copied, so an error here does not mean that dest
  // is unchanged. It names the full path of each of the three skipped entries.
  std::string error = copy_path(root + "/src", root + "/dest").error();
  for (const char* skipped : {"/src/data", "/src/deep/pipe", "/src/sock"})
    EXPECT_NE(error.find(root + skipped), std::string::npos) << error;
  EXPECT_NE(error.find("not copied: a device, pipe or socket is not a file; the rest was copied."),
            std::string::npos);
  EXPECT_EQ(tree(dir / "dest"), (std::vector<std::string>{"src/", "src/a.txt", "src/deep/", "src/deep/b.txt"}));

  // A source that is itself one of them is refused with nothing made.
  EXPECT_EQ(copy_path(root + "/src/data", root + "/dest").error(),
            root + "/src/data is a device, pipe or socket, not a file, and cannot be copied.");
  EXPECT_EQ(copy_path(root + "/src/deep/pipe", root + "/dest").error(),
            root + "/src/deep/pipe is a device, pipe or socket, not a file, and cannot be copied.");
  // The count is the same four entries as after the first copy, so the two refusals added nothing.
  EXPECT_EQ(tree(dir / "dest").size(), 4u);
}

}  // namespace
}  // namespace orvex::fs
