// Media controls against real players on a private session bus: mpv with
// its MPRIS plugin playing a sox tone, and a small MPRIS player of the
// test's own whose state the test chooses.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>

#include "json/reader.h"
#include "mobile_pc/mobile_pc_extra.h"
#include "support/child_process.h"
#include "support/env_guard.h"
#include "support/private_bus.h"
#include "support/spawned_tree.h"
#include "support/temp_dir.h"

namespace orvex::mobile_pc {
namespace {

// Asks phone_media_action for the current player and sends it actions, on a session bus that
// belongs to each test. Players are found by their MPRIS names on that bus, so start_player waits
// until the name is there before the test goes on. One test uses mpv to show that a real player
// obeys; the others use the scripted player, whose arguments set its status, title, artist and
// abilities. The rules that turn a player's id into a display name are checked without any bus.
json::Value params(const char* text) { return json::parse(text).value(); }

TEST(MediaDisplayName, FollowsThePlayersId) {
  // Folders go first, then .exe in any case and as often as it is repeated, and the first letter
  // is made upper case, also for é. With an exclamation mark the part after it is the name, unless
  // it is empty or "App"; then the text before the first dot is used, so "Vendor.Player!" gives
  // "Vendor". A bare "app" stays as it is.
  struct Case {
    const char* id;
    const char* name;
  } cases[] = {{"player.exe", "Player"},
               {"C:\\Tools\\player.exe", "Player"},
               {"Vendor.Player_abc123!App", "Vendor"},
               {"Vendor.Player_abc123!Vendor.Player", "Vendor.Player"},
               {"Vendor.Player!", "Vendor"},
               {"player.exe.exe", "Player"},
               {"tool.EXE", "Tool"},
               {"mpv", "Mpv"},
               {"élan", "Élan"},
               {"app", "app"}};
  for (const Case& c : cases) EXPECT_EQ(media_app_display_name(c.id), c.name) << c.id;
}

class MediaOnBus : public ::testing::Test {
 protected:
  void SetUp() override {
    if (bus_.address().empty()) GTEST_SKIP() << "dbus-daemon is not available";
    // Without this the tests would find, and could pause, whatever the user is playing on the real
    // session bus.
    env_.set("DBUS_SESSION_BUS_ADDRESS", bus_.address());
  }

  // The test's own player; `args` after its bus name's suffix.
  void start_player(std::vector<std::string> args) {
    if (access("/usr/bin/python3", X_OK) != 0) GTEST_SKIP() << "python3 is not installed";
    // Has to be read before the next line puts the interpreter and the script in front, because
    // front() would then be the interpreter's path.
    std::string name = args.front();
    args.insert(args.begin(), {"/usr/bin/python3", ORVEX_SOURCE_DIR "/tests/mobile_pc/mpris_player.py"});
    // Kept in the fixture and not in a local variable, so that the player outlives this method and
    // several can run at once.
    players_.push_back(std::make_unique<test::RunningChild>(args));
    ASSERT_EQ(players_.back()->read_line(15000).value_or(""), "ready");
    ASSERT_TRUE(bus_.wait_for_name("org.mpris.MediaPlayer2." + name));
  }

  // The players are destroyed first and the bus last, so no player loses its bus while it still
  // runs.
  test::PrivateBus bus_;
  test::EnvGuard env_;
  std::vector<std::unique_ptr<test::RunningChild>> players_;
};

TEST_F(MediaOnBus, NothingPlaying) {
  auto state = phone_media_action(params("{}"));
  ASSERT_TRUE(state.ok()) << state.error();
  EXPECT_EQ(*state, params(R"({"playing":false,"title":null})"));
  // "PlayPause" is written in the wrong case and would be an unknown action if a player were
  // there. Without one both actions get the same answer.
  for (const char* action : {R"({"action":"next"})", R"({"action":"PlayPause"})"}) {
    auto refused = phone_media_action(params(action));
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), "Nothing is playing") << "the session is looked for first";
  }
}

TEST_F(MediaOnBus, RealPlayerPausesAndRefusesAWrongCaseAction) {
  if (access("/usr/bin/mpv", X_OK) != 0 || access("/usr/lib/mpv-mpris/mpris.so", R_OK) != 0 ||
      access("/usr/bin/sox", X_OK) != 0 || access("/usr/bin/playerctl", X_OK) != 0)
    GTEST_SKIP() << "mpv, mpv-mpris, sox or playerctl is not installed";
  test::TempDir dir;
  std::string tone = (dir.path() / "tone.wav").string();
  // Writes sixty seconds of a 440 Hz tone, without tags, so the player has only the file name to
  // offer as a title.
  ASSERT_EQ(test::run_child({"/usr/bin/sox", "-n", "-r", "8000", tone, "synth", "60", "sine", "440"}).exit_code, 0);
  // The null outputs let mpv play on a computer without a sound card or a display.
  test::RunningChild mpv({"/usr/bin/mpv", "--no-config", "--script=/usr/lib/mpv-mpris/mpris.so", "--ao=null",
                          "--vo=null", "--really-quiet", "--loop=inf", tone});
  ASSERT_TRUE(bus_.wait_for_name("org.mpris.MediaPlayer2.mpv"));
  // mpv can own its bus name before the tone starts, so the state is polled until it says playing.
  ASSERT_TRUE(test::wait_for([] {
    auto s = phone_media_action(params("{}"));
    return s.ok() && (*s)["playing"] == json::Value(true);
  }));
  auto state = phone_media_action(params("{}"));
  ASSERT_TRUE(state.ok());
  // The title is the file's name, and a missing artist is given as null instead of being left out.
  EXPECT_EQ(*state, params(R"({"app":"Mpv","artist":null,"playing":true,"title":"tone.wav"})"));

  auto wrong = phone_media_action(params(R"({"action":"PlayPause"})"));
  ASSERT_FALSE(wrong.ok());
  EXPECT_EQ(wrong.error(), "Unknown media action");

  // A player changes its state a moment after it accepts the action. The time is taken to show
  // that the call waits at least 350 ms before it reads the state, or the answer could still say
  // playing.
  auto started = std::chrono::steady_clock::now();
  auto paused = phone_media_action(params(R"({"action":"playPause"})"));
  auto took = std::chrono::steady_clock::now() - started;
  ASSERT_TRUE(paused.ok()) << paused.error();
  EXPECT_GE(took, std::chrono::milliseconds(350)) << "the answer waits for the player";
  EXPECT_EQ((*paused)["playing"], json::Value(false));
  // playerctl reads the player on its own, so a pause that existed only in the answer would be
  // noticed.
  EXPECT_EQ(test::run_child({"/usr/bin/playerctl", "status"}).out, "Paused\n");
}

TEST_F(MediaOnBus, ThePlayingPlayerIsTheCurrentOne) {
  // The paused player is started first, so choosing simply the first one found would give "Other".
  start_player({"quiet", "--status", "Paused", "--title", "Other"});
  // The instance suffix of the bus name doesn't reach the phone, which sees "Vlc". This player
  // offers no next, so that action has to fail while previous works.
  start_player({"vlc.instance4711", "--title", "Song", "--artist", "Singer", "--no-next"});
  auto state = phone_media_action(params("{}"));
  ASSERT_TRUE(state.ok()) << state.error();
  EXPECT_EQ(*state, params(R"({"app":"Vlc","artist":"Singer","playing":true,"title":"Song"})"));
  auto refused = phone_media_action(params(R"({"action":"next"})"));
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "The player didn't take that");
  // An extra field such as sentAt doesn't disturb the action.
  auto back = phone_media_action(params(R"({"action":"previous","sentAt":1})"));
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ((*back)["title"], json::Value("Song"));
}

TEST_F(MediaOnBus, AnEmptyTitleReadsNull) {
  start_player({"blank", "--title", ""});
  // An action that isn't a text is treated as no action, so the call just reports the state.
  auto state = phone_media_action(params(R"({"action":5})"));
  ASSERT_TRUE(state.ok()) << state.error();
  EXPECT_EQ(*state, params(R"({"app":"Blank","artist":null,"playing":true,"title":null})"));
}

TEST(MediaWithoutBus, SaysMediaControlsAreUnavailable) {
  test::EnvGuard env;
  // Both variables have to go, because a D-Bus client that lacks the address also looks for a
  // socket named bus in XDG_RUNTIME_DIR.
  env.unset("DBUS_SESSION_BUS_ADDRESS");
  env.unset("XDG_RUNTIME_DIR");
  auto state = phone_media_action(params("{}"));
  ASSERT_FALSE(state.ok());
  EXPECT_EQ(state.error(), "Media controls unavailable: no session bus");
}

}  // namespace
}  // namespace orvex::mobile_pc
