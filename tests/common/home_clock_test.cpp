/*
 * Checks two small helpers without depending on the machine's settings: the home folder lookup
 * reads variables from a map through a callback, and the clock conversion is given fixed time
 * points. Only the last clock checks read the real time.
 */
#include <gtest/gtest.h>

#include <map>

#include "common/clock.h"
#include "common/home.h"

namespace orvex {
namespace {

std::optional<std::string> home_with(std::map<std::string, std::string> vars) {
  auto home = resolve_home_dir([&](const char* name) -> const char* {
    auto it = vars.find(name);
    // Null stands for a variable that is not set, unlike one set to an empty string. The pointer
    // refers into vars, which lives until the lookup has returned.
    return it == vars.end() ? nullptr : it->second.c_str();
  });
  return home;
}

TEST(ResolveHomeDir, SourcesInOrder) {
  // USERPROFILE comes before HOME, and the drive and path pair is last. An empty value is passed
  // over, but blanks rule out only the pair. Joining adds a backslash only where neither side has
  // a separator: "D:" and "Users\me" give "D:\Users\me", while "D:/" and "Users" give "D:/Users".
  struct Case {
    std::map<std::string, std::string> vars;
    std::optional<std::string> expected;
  } cases[] = {
      {{{"USERPROFILE", "/u/profile"}, {"HOME", "/home/me"}}, "/u/profile"},
      {{{"USERPROFILE", ""}, {"HOME", "/home/me"}}, "/home/me"},
      {{{"HOME", "/home/me"}}, "/home/me"},
      {{{"HOME", "   "}}, "   "},                       // accepted unchanged
      {{{"HOME", " /home/me "}}, " /home/me "},         // not trimmed
      {{{"HOME", "/no/such/folder"}}, "/no/such/folder"},  // existence not tested
      {{{"HOME", "/h\xff"}}, "/h\xef\xbf\xbd"},          // invalid text replaced
      {{{"HOMEDRIVE", "C:"}, {"HOMEPATH", "\\Users\\me"}}, "C:\\Users\\me"},
      {{{"HOMEDRIVE", "D:"}, {"HOMEPATH", "Users\\me"}}, "D:\\Users\\me"},
      {{{"HOMEDRIVE", "D:\\"}, {"HOMEPATH", "Users"}}, "D:\\Users"},
      {{{"HOMEDRIVE", "D:/"}, {"HOMEPATH", "Users"}}, "D:/Users"},
      {{{"HOMEDRIVE", "C:"}, {"HOMEPATH", "/Users"}}, "C:/Users"},
      {{{"HOMEDRIVE", " C: "}, {"HOMEPATH", "x"}}, " C: \\x"},  // untrimmed when joined
      {{{"HOME", ""}, {"HOMEDRIVE", "C:"}, {"HOMEPATH", "\\u"}}, "C:\\u"},
      {{{"HOMEDRIVE", "C:"}, {"HOMEPATH", "   "}}, std::nullopt},
      {{{"HOMEDRIVE", "\t"}, {"HOMEPATH", "\\u"}}, std::nullopt},
      {{{"HOMEDRIVE", "C:"}, {"HOMEPATH", "\xe3\x80\x80"}}, std::nullopt},  // ideographic space is blank
      {{{"HOMEDRIVE", "C:"}}, std::nullopt},
      {{{"HOMEPATH", "\\u"}}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const auto& c : cases) {
    std::string shown;
    for (const auto& [k, v] : c.vars) shown += k + "=" + v + " ";
    EXPECT_EQ(home_with(c.vars), c.expected) << shown;
  }
}

TEST(UnixNowMs, WholeMillisecondsAndZeroBeforeTheEpoch) {
  using namespace std::chrono;
  EXPECT_EQ(unix_ms(system_clock::time_point{}), 0u);
  EXPECT_EQ(unix_ms(system_clock::time_point{} - hours(24)), 0u);  // 1969-12-31
  // One nanosecond before the epoch must not wrap to a huge unsigned number.
  EXPECT_EQ(unix_ms(system_clock::time_point{} - nanoseconds(1)), 0u);
  auto t = system_clock::time_point{} + duration_cast<system_clock::duration>(seconds(1700000000) +
                                                                             nanoseconds(123999999));
  // The fraction is cut off, not rounded: 123.999999 ms counts as 123.
  EXPECT_EQ(unix_ms(t), 1700000000123u);
  auto same = system_clock::time_point{} + duration_cast<system_clock::duration>(milliseconds(5) + microseconds(1));
  EXPECT_EQ(unix_ms(same), 5u);
  uint64_t before = unix_now_ms();
  uint64_t now = unix_now_ms();
  EXPECT_GE(now, before);
  EXPECT_GT(now, 1700000000000u);
}

}  // namespace
}  // namespace orvex
