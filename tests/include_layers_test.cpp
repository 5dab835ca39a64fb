// The core's include order: every `#include "…"` of src/, mobile-link/ and
// conpty/ goes down the layers of core_layers.txt, or to a folder listed
// before its own in its layer, or within a knot.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace orvex {
namespace {

namespace fs = std::filesystem;

// Where the table puts one folder. Layers count from 0 at the bottom, and entries count from 0
// within their layer. All folders of a knot share one entry, and the flag lets them include each
// other.
struct Place {
  std::size_t layer = 0;
  std::size_t entry = 0;  // the knot's position for folders of a knot
  bool knot = false;
};

// The parsed table. A Place's layer is an index into layers, and errors holds the lines that could
// not be read as part of the table, ready to be reported as faults.
struct Table {
  std::vector<std::string> layers;
  std::map<std::string, Place> places;
  std::vector<std::string> errors;
};

// Returns early on a blank string, because there is no first character to cut from. Stripping the
// carriage return makes files with Windows line ends read like the others.
std::string trimmed(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t\r") - b + 1);
}

// Reads line by line with two pieces of running state: the next free entry in the current layer
// and whether a knot is open. A bad line adds an error and reading goes on, so one run shows every
// fault in the table.
Table read_table(const fs::path& file) {
  Table t;
  std::ifstream in(file);
  if (!in) {
    t.errors.push_back(file.string() + " cannot be read");
    return t;
  }
  std::string line;
  std::size_t entry = 0;
  bool in_knot = false;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    const std::string text = trimmed(line);
    if (text.empty() || text[0] == '#') continue;
    const std::string where = file.filename().string() + ":" + std::to_string(number);
    // Looks at the raw line, since trimming has removed the indentation that tells a folder line
    // from a layer heading. The line has a first character because its trimmed text is not empty,
    // and the cast keeps isspace defined for bytes above 127.
    if (!std::isspace(static_cast<unsigned char>(line[0]))) {
      const auto colon = text.find(':');
      // A knot may run over several folder lines but must be closed before the next layer begins.
      if (colon == std::string::npos || in_knot) {
        t.errors.push_back(where + ": expected \"name: purpose\" to begin a layer");
        continue;
      }
      t.layers.push_back(text.substr(0, colon));
      entry = 0;
      continue;
    }
    if (t.layers.empty()) {
      t.errors.push_back(where + ": a folder before the first layer");
      continue;
    }
    std::string spaced;
    // Sets spaces round each brace so that splitting on blanks yields it as its own word: "common
    // {json text}" becomes common, {, json, text, }.
    for (char c : text) spaced += (c == '{' || c == '}') ? std::string(" ") + c + " " : std::string(1, c);
    std::istringstream words(spaced);
    for (std::string w; words >> w;) {
      if (w == "{" || w == "}") {
        // True for an opening brace inside a knot and for a closing brace outside one, the two
        // ways braces can be out of step.
        if ((w == "{") == in_knot) t.errors.push_back(where + ": unbalanced " + w);
        in_knot = w == "{";
        // The entry moves on only when the knot closes. In "common {json text}" common gets 0,
        // json and text both get 1, and a folder after them would get 2.
        if (!in_knot) ++entry;
        continue;
      }
      if (t.places.count(w)) {
        t.errors.push_back(where + ": " + w + " is placed twice");
        continue;
      }
      t.places[w] = Place{t.layers.size() - 1, entry, in_knot};
      if (!in_knot) ++entry;
    }
  }
  if (in_knot) t.errors.push_back(file.filename().string() + ": a knot is not closed");
  return t;
}

// The table's name for the folder a file of the tree belongs to: the folder
// under src/, "main.cpp" for src/'s own file, or the top folder beside src/.
std::string unit_of(const fs::path& relative) {
  // For example, src/json/b.h belongs to json and mobile-link/lib.h to mobile-link. The path must
  // be relative to the root and, under src, have a second component to step to.
  auto it = relative.begin();
  const std::string top = it->string();
  if (top != "src") return top;
  return (++it)->string();
}

bool is_source(const fs::path& p) {
  const std::string ext = p.extension().string();
  return ext == ".h" || ext == ".hpp" || ext == ".cpp" || ext == ".cc" || ext == ".inc";
}

// The file an `#include "name"` of `from` reaches, as the build finds it: the
// including file's folder, then src/, then the repository; nullopt for a
// header of none of them (a generated one).
std::optional<fs::path> resolve(const fs::path& root, const fs::path& from, const std::string& name) {
  // The first base that holds the file wins, so a header beside the including file hides one of
  // the same name under src/.
  for (const fs::path& base : {from.parent_path(), root / "src", root}) {
    std::error_code ec;
    const fs::path candidate = fs::weakly_canonical(base / name, ec);
    // Both sides are made canonical before the relative path is taken. Were the root reached
    // through a symbolic link and left as it is, the result would climb out with ".." and unit_of
    // would name the wrong folder.
    if (!ec && fs::is_regular_file(candidate, ec)) return fs::relative(candidate, fs::weakly_canonical(root));
  }
  return std::nullopt;
}

// Every fault of the tree at `root` against its table, one line each.
std::vector<std::string> check_tree(const fs::path& root, const fs::path& table_file) {
  Table table = read_table(table_file);
  // Errors of the table come first, and the tree is still checked against whatever was placed.
  std::vector<std::string> faults = table.errors;
  std::set<std::string> seen, unplaced;
  std::vector<fs::path> files;
  for (const char* top : {"src", "mobile-link", "conpty"}) {
    // A tree need not have all three top folders, and iterating over a missing one would throw.
    if (!fs::is_directory(root / top)) continue;
    for (const auto& e : fs::recursive_directory_iterator(root / top))
      if (e.is_regular_file() && is_source(e.path())) files.push_back(fs::relative(e.path(), root));
  }
  // Directory iteration has no fixed order. Sorting makes the list of faults repeatable, which the
  // exact comparison in the test below relies on.
  std::sort(files.begin(), files.end());
  for (const fs::path& file : files) {
    const std::string unit = unit_of(file);
    // Recorded before the lookup, for the last loop, which reports table names that no source file
    // belongs to.
    seen.insert(unit);
    auto from = table.places.find(unit);
    if (from == table.places.end()) {
      // The insert succeeds once per folder, so an unplaced folder is reported a single time, with
      // its first file in sorted order. The includes of its files are not checked, as there is no
      // place to compare from.
      if (unplaced.insert(unit).second) faults.push_back(unit + " (" + file.string() + ") has no place in " + table_file.filename().string());
      continue;
    }
    std::ifstream in(root / file);
    int number = 0;
    for (std::string line; std::getline(in, line);) {
      ++number;
      const std::string text = trimmed(line);
      if (text.rfind("#", 0) != 0) continue;
      // Trimming again after the "#" accepts spaced forms such as "#  include".
      const std::string directive = trimmed(text.substr(1));
      if (directive.rfind("include", 0) != 0) continue;
      const auto open = directive.find('"');
      // An include in angle brackets has no quote, so close stays npos and the next line skips it.
      const auto close = open == std::string::npos ? open : directive.find('"', open + 1);
      if (close == std::string::npos) continue;
      const std::string name = directive.substr(open + 1, close - open - 1);
      const std::optional<fs::path> target = resolve(root, root / file, name);
      if (!target) continue;
      const std::string to_unit = unit_of(*target);
      // Files of one folder may include each other freely.
      if (to_unit == unit) continue;
      auto to = table.places.find(to_unit);
      if (to == table.places.end()) continue;  // reported as unplaced from its own files
      const Place& a = from->second;
      const Place& b = to->second;
      const std::string at = file.string() + ":" + std::to_string(number) + " includes \"" + name + "\": ";
      // A larger layer number is higher up. Going down to a smaller one matches none of these
      // branches, and neither does an include between two folders of the same knot.
      if (b.layer > a.layer) {
        faults.push_back(at + unit + " (" + table.layers[a.layer] + ") may not include " + to_unit + " of the higher layer " +
                         table.layers[b.layer]);
      } else if (b.layer == a.layer && b.entry > a.entry) {
        faults.push_back(at + "in " + table.layers[a.layer] + ", " + unit + " may include only the folders listed before it, not " +
                         to_unit);
      } else if (b.layer == a.layer && b.entry == a.entry && !(a.knot && b.knot)) {
        faults.push_back(at + "in " + table.layers[a.layer] + ", " + unit + " may not include " + to_unit);
      }
    }
  }
  for (const auto& [name, place] : table.places)
    if (!seen.count(name)) faults.push_back(table_file.filename().string() + " places " + name + ", which the tree does not have");
  return faults;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

TEST(IncludeLayers, TheCoreIncludesOnlyDownwardInTheTablesOrder) {
  const fs::path root = ORVEX_SOURCE_DIR;
  const std::vector<std::string> faults = check_tree(root, root / "core_layers.txt");
  EXPECT_TRUE(faults.empty()) << joined(faults);
}

// Builds a small tree with one case for each rule and compares the whole list, so a missing, extra
// or reordered fault fails too.
TEST(IncludeLayers, NamesEachUpwardOutOfOrderAndUnplacedInclude) {
  test::TempDir dir;
  // Here common is entry 0 of base, and json and text share entry 1. In top, feature is 0, other
  // 1, app 2, main.cpp 3 and gone 4.
  test::write_file(dir / "core_layers.txt",
                   "# a comment\n"
                   "base: the bottom\n"
                   "    common {json text}\n"
                   "top: the top\n"
                   "    feature other app main.cpp\n"
                   "    gone\n");
  test::write_file(dir / "src/common/a.h", "#include \"json/b.h\"\n");                      // upward within base
  test::write_file(dir / "src/json/b.h", "#include \"text/c.h\"\n#include \"common/a.h\"\n");  // a knot, then down
  test::write_file(dir / "src/text/c.h", "#include \"json/b.h\"\n#include <vector>\n#include \"feature/f.h\"\n");
  // Of these six includes only the third and fourth are faults. The first two stay in feature, the
  // generated header resolves to nothing, and text lies in the layer below.
  test::write_file(dir / "src/feature/f.cpp",
                   "#include \"feature/f.h\"\n#include \"f.h\"\n#include \"app/window.h\"\n #  include \"other/o.h\"\n"
                   "#include \"generated_table.h\"\n#include \"text/c.h\"\n");
  test::write_file(dir / "src/feature/f.h", "");
  test::write_file(dir / "src/other/o.h", "#include \"feature/f.h\"\n");
  test::write_file(dir / "src/app/window.h", "#include \"feature/f.h\"\n");
  test::write_file(dir / "src/main.cpp", "#include \"app/window.h\"\n");
  test::write_file(dir / "src/stray/s.cpp", "#include \"common/a.h\"\n");
  test::write_file(dir / "mobile-link/lib.cpp", "#include \"lib.h\"\n");
  test::write_file(dir / "mobile-link/lib.h", "#include \"feature/f.h\"\n");

  // Faults follow the sorted file paths, and the table names without files come last. The upward
  // include in mobile-link/lib.h is absent because its folder is unplaced.
  const std::vector<std::string> expected = {
      "mobile-link (mobile-link/lib.cpp) has no place in core_layers.txt",
      "src/common/a.h:1 includes \"json/b.h\": in base, common may include only the folders listed before it, not json",
      "src/feature/f.cpp:3 includes \"app/window.h\": in top, feature may include only the folders listed before it, not app",
      "src/feature/f.cpp:4 includes \"other/o.h\": in top, feature may include only the folders listed before it, not other",
      "stray (src/stray/s.cpp) has no place in core_layers.txt",
      "src/text/c.h:3 includes \"feature/f.h\": text (base) may not include feature of the higher layer top",
      "core_layers.txt places gone, which the tree does not have",
  };
  std::vector<std::string> got = check_tree(dir.path(), dir / "core_layers.txt");
  EXPECT_EQ(joined(got), joined(expected));
}

TEST(IncludeLayers, AMalformedTableIsReported) {
  test::TempDir dir;
  const std::pair<std::string, std::string> cases[] = {
      {"    common\n", "core_layers.txt:1: a folder before the first layer"},
      {"base\n", "core_layers.txt:1: expected \"name: purpose\" to begin a layer"},
      {"base: b\n    {common\n", "core_layers.txt: a knot is not closed"},
      {"base: b\n    common }\n", "core_layers.txt:2: unbalanced }"},
      {"base: b\n    common common\n", "core_layers.txt:2: common is placed twice"},
  };
  // Gives the tree the one folder the tables name.
  test::write_file(dir / "src/common/a.h", "");
  for (const auto& [text, fault] : cases) {
    test::write_file(dir / "core_layers.txt", text);
    const std::vector<std::string> got = check_tree(dir.path(), dir / "core_layers.txt");
    // Searches for the fault instead of comparing the whole list, since a broken table brings
    // others with it: a folder line before any layer also leaves common without a place.
    EXPECT_NE(std::find(got.begin(), got.end(), fault), got.end()) << text << "\n" << joined(got);
  }
}

}  // namespace
}  // namespace orvex
