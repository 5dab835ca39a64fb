/*
 * Puts addresses through `navigation_verdict` and compares the answer: allow, refuse, open outside
 * or download. The first table varies the address, the user gesture and the automation flag for
 * pages. The second covers frames, whose extra schemes count only inside one of the program's own
 * pages.
 */
#include "framework/navigation_policy.h"

#include <gtest/gtest.h>

namespace orvex::framework {
namespace {

TEST(NavigationPolicy, PagesStayOnTheProgramsOwnAddresses) {
  using V = NavigationVerdict;
  struct Case {
    const char* uri;
    bool gesture;
    bool automation;
    V verdict;
  };
  // The same text is passed as the address the program loaded itself, so this one data: address is
  // allowed while another is refused without automation.
  const char* loaded = "data:text/html,<p>opened by a test</p>";
  // Scheme and host are compared without regard to case, but the host must match as a whole:
  // "localhost.evil.test" is refused although it begins with "localhost". A web address leaves the
  // program only with a user gesture, and a blob: address is judged by the origin written inside
  // it.
  for (const Case& c : std::vector<Case>{
           {"orvex://localhost/index.html", false, false, V::Allow},
           {"orvex://localhost/settings.html#x", true, false, V::Allow},
           {"ORVEX://LOCALHOST/index.html", false, false, V::Allow},
           {"orvex://localhost.evil.test/index.html", false, false, V::Refuse},
           {"orvex://other/index.html", false, false, V::Refuse},
           {"about:blank", false, false, V::Allow},
           {loaded, false, false, V::Allow},  // what the program itself loaded
           {"https://example.com/", true, false, V::OpenOutside},
           {"mailto:a@b.test", true, false, V::OpenOutside},
           {"https://example.com/", false, false, V::Refuse},  // a script, not the user
           {"http://127.0.0.1:4096/", false, true, V::Refuse},
           {"file:///etc/passwd", true, false, V::Refuse},
           {"asset://localhost/%2Ftmp%2Fa.png", true, false, V::Refuse},
           {"asset://localhost/%2Ftmp%2Fa.png", false, true, V::Refuse},
           {"data:text/html,<p>x</p>", false, false, V::Refuse},
           {"data:text/html,<p>x</p>", false, true, V::Allow},  // the end-to-end suite's other origin
           {"javascript:alert(1)", true, false, V::Refuse},
           {"blob:orvex://localhost/5f0c1d2e-8a5b-4c1e-9f3a-1b2c3d4e5f60", false, false, V::Download},
           {"BLOB:orvex://localhost/5f0c1d2e", true, false, V::Download},
           {"blob:https://example.com/5f0c1d2e", true, false, V::Refuse},
           {"blob:orvex://localhost.evil.test/5f0c1d2e", false, false, V::Refuse},
           {"", false, false, V::Refuse},
       }) {
    EXPECT_EQ(navigation_verdict({c.uri, c.gesture, loaded, c.automation}), c.verdict)
        << c.uri << " gesture=" << c.gesture << " automation=" << c.automation;
  }
}

TEST(NavigationPolicy, FramesOfProgramPagesLoadOnlyTheSchemesServedToThem) {
  const std::vector<std::string> schemes = {"orvoartifact"};
  struct Case {
    const char* uri;
    bool on_own_page;
    NavigationVerdict verdict;
  };
  // The scheme in the address is matched without regard to case and as a whole name, so
  // "orvoartifactx" does not pass for "orvoartifact".
  for (const Case& c : std::vector<Case>{
           {"orvoartifact://localhost/a1?v=2", true, NavigationVerdict::Allow},
           {"OrvoArtifact://localhost/a1", true, NavigationVerdict::Allow},
           {"orvoartifact://localhost/a1", false, NavigationVerdict::Refuse},  // not inside a program page
           {"orvoartifactx://localhost/a1", true, NavigationVerdict::Refuse},
           {"asset://localhost/%2Ftmp%2Fa.html", true, NavigationVerdict::Refuse},
       }) {
    // The gesture, the loaded address and automation are left unset, so the verdict rests on the
    // scheme list and the last field alone.
    NavigationRequest request{c.uri, false, "", false, schemes, c.on_own_page};
    EXPECT_EQ(navigation_verdict(request), c.verdict) << c.uri << " own=" << c.on_own_page;
  }
  // Without the scheme listed the frame stays empty.
  EXPECT_EQ(navigation_verdict({"orvoartifact://localhost/a1", false, "", false, {}, true}), NavigationVerdict::Refuse);
}

}  // namespace
}  // namespace orvex::framework
