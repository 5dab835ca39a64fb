// allow_video_stream through the program's dispatcher: which paths count as
// videos, and a file it allows being served by the asset scheme.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "commands/registry.h"
#include "framework/app.h"
#include "framework/asset_protocol.h"
#include "fs/video_stream.h"
#include "support/app_config.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"

namespace orvex::fs {
namespace {

std::pair<bool, std::string> call(framework::App& app, const std::string& body) {
  std::pair<bool, std::string> out{false, "unanswered"};
  framework::InvokeRequest req;
  req.command = "allow_video_stream";
  req.window_label = "main";
  req.body = body;
  commands::handle_invoke(&app, &app.states(), std::move(req),
                          framework::Responder([&](bool ok, std::string json) { out = {ok, json}; }));
  return out;
}

TEST(VideoStream, OnlyRealVideoFilesJoinTheScope) {
  test::TempDir dir;
  test::EnvGuard env;
  env.set("HOME", dir.path().string());
  std::filesystem::path home = std::filesystem::canonical(dir.path());
  std::ofstream(home / "Clip One.MP4") << "video";
  std::ofstream(home / "notes.txt") << "text";
  std::filesystem::create_directory(home / "folder.webm");
  std::filesystem::create_symlink(home / "notes.txt", home / "disguised.mp4");
  framework::App app(test::app_config(home));

  EXPECT_EQ(call(app, R"({"path":"~/Clip One.MP4"})"),
            std::make_pair(true, "\"" + (home / "Clip One.MP4").string() + "\""));
  for (const char* refused : {"~/notes.txt", "~/folder.webm", "~/disguised.mp4"})
    EXPECT_EQ(call(app, std::string(R"({"path":")") + refused + "\"}"),
              std::make_pair(false, std::string("\"Not a video file\"")))
        << refused;
  EXPECT_EQ(call(app, R"({"path":"~/missing.mp4"})"),
            std::make_pair(false, std::string("\"No such file or directory\"")));

  framework::UriSchemeRequest req;
  req.path = "/" + framework::asset_address((home / "Clip One.MP4").string()).substr(18);
  EXPECT_EQ(framework::serve_asset_request(app.asset_scope(), req).status, 200);
  req.path = "/" + framework::asset_address((home / "notes.txt").string()).substr(18);
  EXPECT_EQ(framework::serve_asset_request(app.asset_scope(), req).status, 403);
}

TEST(VideoStream, ExtensionsInAnyCase) {
  for (const char* yes : {"a.mp4", "a.M4V", "a.mov", "a.ogv", "a.avi", "a.mkv", "a.mpg", "a.3gp", "a.3g2", "a.WebM",
                          "a.mpeg"})
    EXPECT_TRUE(is_video_file_name(yes)) << yes;
  for (const char* no : {"a.mp3", "mp4", "a.", "a.mp4.txt", ".mp4x"}) EXPECT_FALSE(is_video_file_name(no)) << no;
}

}  // namespace
}  // namespace orvex::fs
