// Sound against a real PulseAudio server of the test's own, on a private
// runtime folder, with two null outputs; pactl checks it from outside.
#include <gtest/gtest.h>

#include <fstream>

#include "json/reader.h"
#include "mobile_pc/mobile_pc_extra.h"
#include "support/child_process.h"
#include "support/env_guard.h"
#include "support/spawned_tree.h"
#include "support/temp_dir.h"

namespace orvex::mobile_pc {
namespace {

json::Value params(const char* text) { return json::parse(text).value(); }

class SoundServer : public ::testing::Test {
 protected:
  void SetUp() override {
    if (access("/usr/bin/pulseaudio", X_OK) != 0 || access("/usr/bin/pactl", X_OK) != 0)
      GTEST_SKIP() << "pulseaudio is not installed";
    std::string socket = (dir_.path() / "native").string();
    std::ofstream(dir_.path() / "default.pa")
        << "load-module module-native-protocol-unix auth-anonymous=1 socket=" << socket << "\n"
        << "load-module module-null-sink sink_name=first sink_properties=device.description=First\n"
        << "load-module module-null-sink sink_name=second sink_properties=device.description=Second\n"
        << "set-default-sink first\n";
    std::filesystem::create_directories(dir_.path() / "runtime");
    std::filesystem::permissions(dir_.path() / "runtime", std::filesystem::perms::owner_all);
    env_.set("HOME", dir_.path().string());
    env_.set("XDG_RUNTIME_DIR", (dir_.path() / "runtime").string());
    env_.set("PULSE_SERVER", "unix:" + socket);
    server_ = std::make_unique<test::RunningChild>(std::vector<std::string>{
        "/usr/bin/pulseaudio", "-n", "-F", (dir_.path() / "default.pa").string(), "--daemonize=no",
        "--exit-idle-time=-1", "--disable-shm=yes", "--use-pid-file=no", "--log-level=error", "--log-target=stderr"});
    ASSERT_TRUE(test::wait_for([&] { return pactl({"info"}).exit_code == 0; })) << "the sound server did not start";
  }

  test::ChildResult pactl(std::vector<std::string> args) {
    args.insert(args.begin(), "/usr/bin/pactl");
    return test::run_child(args);
  }
  std::string volume() { return pactl({"get-sink-volume", "@DEFAULT_SINK@"}).out; }

  test::TempDir dir_;
  test::EnvGuard env_;
  std::unique_ptr<test::RunningChild> server_;
};

TEST_F(SoundServer, ReadsTheStateWithEveryOutput) {
  auto state = phone_audio_action(params("{}"));
  ASSERT_TRUE(state.ok()) << state.error();
  EXPECT_EQ((*state)["micMuted"], json::Value(nullptr)) << "the monitor of an output is no microphone";
  EXPECT_EQ((*state)["speakerMuted"], json::Value(false));
  EXPECT_EQ((*state)["volume"].as_double(), 1.0);
  EXPECT_EQ((*state)["outputs"], params(R"([{"default":true,"id":"first","name":"First"},
                                            {"default":false,"id":"second","name":"Second"}])"));
}

TEST_F(SoundServer, VolumeIsClampedAndOtherTypesAreIgnored) {
  ASSERT_TRUE(phone_audio_action(params(R"({"volume":0.5})")).ok());
  EXPECT_NE(volume().find(" 50% "), std::string::npos) << volume();
  ASSERT_TRUE(phone_audio_action(params(R"({"volume":1.7})")).ok());
  EXPECT_NE(volume().find(" 100% "), std::string::npos) << volume();
  auto off = phone_audio_action(params(R"({"volume":-3})"));
  ASSERT_TRUE(off.ok());
  EXPECT_NE(volume().find(" 0% "), std::string::npos) << volume();
  EXPECT_EQ((*off)["volume"].as_double(), 0.0);
  ASSERT_TRUE(phone_audio_action(params(R"({"volume":"50","speakerMuted":"yes","output":7})")).ok());
  EXPECT_NE(volume().find(" 0% "), std::string::npos) << "a text volume changes nothing";
  EXPECT_NE(pactl({"get-sink-mute", "@DEFAULT_SINK@"}).out.find("no"), std::string::npos);
}

TEST_F(SoundServer, MutesTheSpeakersAndSwitchesTheOutput) {
  auto muted = phone_audio_action(params(R"({"speakerMuted":true})"));
  ASSERT_TRUE(muted.ok()) << muted.error();
  EXPECT_EQ((*muted)["speakerMuted"], json::Value(true));
  EXPECT_NE(pactl({"get-sink-mute", "first"}).out.find("yes"), std::string::npos);

  auto switched = phone_audio_action(params(R"({"output":"second"})"));
  ASSERT_TRUE(switched.ok()) << switched.error();
  EXPECT_EQ(pactl({"get-default-sink"}).out, "second\n");
  EXPECT_EQ((*switched)["outputs"][1]["default"], json::Value(true));
  EXPECT_EQ((*switched)["speakerMuted"], json::Value(false)) << "the state is the new default's";

  auto unknown = phone_audio_action(params(R"({"output":"nowhere"})"));
  ASSERT_FALSE(unknown.ok());
  EXPECT_EQ(unknown.error(), "Couldn't switch the sound output: No such entity");
  EXPECT_EQ(pactl({"get-default-sink"}).out, "second\n");
}

TEST_F(SoundServer, APlayingStreamMovesToTheNewOutput) {
  if (access("/usr/bin/pacat", X_OK) != 0) GTEST_SKIP() << "pacat is not installed";
  test::SpawnedTree stream("exec /usr/bin/pacat --device=first --raw /dev/zero");
  auto playing_on = [&](const char* sink_index) {
    auto streams = pactl({"list", "short", "sink-inputs"}).out;  // "index sink client ..."
    return streams.find('\t' + std::string(sink_index) + '\t') != std::string::npos;
  };
  ASSERT_TRUE(test::wait_for([&] { return playing_on("0"); })) << pactl({"list", "short", "sink-inputs"}).out;
  ASSERT_TRUE(phone_audio_action(params(R"({"output":"second"})")).ok());
  EXPECT_TRUE(test::wait_for([&] { return playing_on("1"); })) << pactl({"list", "short", "sink-inputs"}).out;
}

TEST_F(SoundServer, WithoutAMicrophoneAMuteFailsAndWhatCameWithItStaysUnapplied) {
  ASSERT_TRUE(phone_audio_action(params(R"({"volume":0.25})")).ok());
  auto refused = phone_audio_action(params(R"({"micMuted":true,"volume":0.5})"));
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "No sound device: No such entity");
  EXPECT_NE(volume().find(" 25% "), std::string::npos) << volume();
}

TEST_F(SoundServer, MutesAMicrophone) {
  ASSERT_EQ(pactl({"load-module", "module-null-source", "source_name=mic"}).exit_code, 0);
  ASSERT_EQ(pactl({"set-default-source", "mic"}).exit_code, 0);
  auto state = phone_audio_action(params("{}"));
  ASSERT_TRUE(state.ok()) << state.error();
  EXPECT_EQ((*state)["micMuted"], json::Value(false));
  auto muted = phone_audio_action(params(R"({"micMuted":true})"));
  ASSERT_TRUE(muted.ok()) << muted.error();
  EXPECT_EQ((*muted)["micMuted"], json::Value(true));
  EXPECT_NE(pactl({"get-source-mute", "mic"}).out.find("yes"), std::string::npos);
}

TEST(SoundWithoutServer, SaysSoundDevicesAreUnavailable) {
  test::TempDir dir;
  test::EnvGuard env;
  env.set("PULSE_SERVER", "unix:" + (dir.path() / "none").string());
  env.set("HOME", dir.path().string());
  auto state = phone_audio_action(params("{}"));
  ASSERT_FALSE(state.ok());
  EXPECT_EQ(state.error().rfind("Sound devices unavailable: ", 0), 0u) << state.error();
}

}  // namespace
}  // namespace orvex::mobile_pc
