// A bounded fuzz of the endpoint and of the control commands: random and
// mutated request lines, and mutated command bodies from both windows. Every
// line gets one JSON reply (or, past the size limit, is cut off), nothing
// crashes, and a valid request is still served afterwards. Fixed seeds keep
// a failure reproducible; the sanitizer build runs this too.
#include <random>

#include "json/reader.h"
#include "support/control_fixture.h"

namespace orvex::control {
namespace {

using test::ControlFixture;

std::string mutate(std::string s, std::mt19937& rng) {
  static const std::string specials = "{}[]\":,\\\n\r\t \x01\x7f\xc3\xa9\xff\xfe\x00";
  std::uniform_int_distribution<int> op(0, 5);
  int steps = std::uniform_int_distribution<int>(1, 6)(rng);
  for (int i = 0; i < steps && !s.empty(); ++i) {
    std::size_t at = std::uniform_int_distribution<std::size_t>(0, s.size() - 1)(rng);
    char c = specials[std::uniform_int_distribution<std::size_t>(0, specials.size() - 1)(rng)];
    switch (op(rng)) {
      case 0: s[at] = c; break;
      case 1: s.insert(s.begin() + static_cast<long>(at), c); break;
      case 2: s.erase(at, 1); break;
      case 3: s = s.substr(0, at); break;
      case 4: s.insert(at, s.substr(at, std::min<std::size_t>(16, s.size() - at))); break;
      default: s[at] = static_cast<char>(rng() & 0xff); break;
    }
  }
  return s;
}

class ControlFuzz : public ControlFixture {};

TEST_F(ControlFuzz, RandomAndMutatedLinesEachGetOneReply) {
  ASSERT_TRUE(call("main", "control_enable", R"({"sessionId":"lead1","cwd":")" + work.string() + R"("})").ok);
  ASSERT_EQ(call("main", "control_authorize_turn",
                 R"({"sessionId":"s1","cwd":")" + (dir / "work2").string() + R"(","appAccess":true})").json,
            "null");
  answer_with("main", R"({"ok":true,"result":{"n":1}})");
  const std::string seeds[] = {
      line(token_of("lead1", kControlTokenVar), "control", "delegate", R"({"title":"t","files":["src"]})"),
      line(token_of("s1", kAppTokenVar), "app", "tasks.write", R"({"title":"x","tags":["a","b"],"n":1.5e3})"),
      line(std::string(64, '0'), "app"),
  };
  std::mt19937 rng(20261227);
  for (int i = 0; i < 300; ++i) {
    std::string bytes;
    if (i % 10 == 9) {
      bytes.resize(std::uniform_int_distribution<std::size_t>(0, 2048)(rng));
      for (char& c : bytes) c = static_cast<char>(rng() & 0xff);
    } else {
      bytes = mutate(seeds[i % 3], rng);
    }
    std::string reply = exchange(bytes);
    ASSERT_TRUE(reply.ends_with("\n")) << "case " << i << ": " << reply;
    auto value = json::parse(reply);
    ASSERT_TRUE(value && value->is_object()) << "case " << i << ": " << reply;
    ASSERT_TRUE(value->find("ok") && value->find("ok")->is_bool()) << "case " << i << ": " << reply;
  }
  EXPECT_EQ(exchange(seeds[0]), "{\"ok\":true,\"result\":{\"n\":1}}\n");
}

TEST_F(ControlFuzz, MutatedCommandBodiesChangeNothingTheyShouldNot) {
  const std::string cwd = work.string();
  const std::pair<std::string, std::string> calls[] = {
      {"control_enable", R"({"sessionId":"lead1","cwd":")" + cwd + R"("})"},
      {"control_disable", R"({"sessionId":"lead1"})"},
      {"control_authorize_turn", R"({"sessionId":"s1","cwd":")" + cwd + R"(/sub","appAccess":true})"},
      {"control_turn_finished", R"({"sessionId":"s1"})"},
      {"control_revoke_app_access", R"({"sessionId":"s1"})"},
      {"control_attach_worker", R"({"leadId":"lead1","sessionId":"w1"})"},
      {"control_reply", R"({"id":"00000000-0000-4000-8000-000000000000","response":{"ok":true}})"},
      {"control_scopes", R"({"cwd":")" + cwd + R"(","files":[".","sub","sub/new/x"]})"},
      {"control_write_path", R"({"path":")" + cwd + R"(/sub/a/b"})"},
  };
  std::mt19937 rng(1227);
  for (int i = 0; i < 400; ++i) {
    const auto& [name, body] = calls[static_cast<std::size_t>(i) % std::size(calls)];
    std::string window = i % 2 ? second : "main";
    auto answer = call(window, name, i % 4 == 0 ? body : mutate(body, rng));
    auto value = json::parse(answer.json);
    ASSERT_TRUE(value) << name << ": " << answer.json;
    if (!answer.ok) ASSERT_TRUE(value->is_string()) << name << ": " << answer.json;
  }
  // The tables still hold together: whatever lead the run left behind is
  // served, and a fresh turn of an unrelated folder is authorised.
  std::string lead = token_of("lead1", kControlTokenVar);
  if (!lead.empty()) {
    answer_with("main", R"({"ok":true})");
    answer_with(second, R"({"ok":true})");
    EXPECT_EQ(exchange(line(lead, "control")), "{\"ok\":true}\n");
  }
  EXPECT_EQ(call("main", "control_authorize_turn",
                 R"({"sessionId":"fresh","cwd":")" + (dir / "work2").string() + R"(","appAccess":false})").json,
            "null");
}

}  // namespace
}  // namespace orvex::control
