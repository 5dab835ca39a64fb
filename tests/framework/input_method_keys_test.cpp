// Which presses go to the page before the input method, and the keydown the
// page is given for them.
#include "framework/input_method_keys.h"

#include <gtest/gtest.h>

namespace orvex::framework {
namespace {

TEST(InputMethodKeys, OnlyCtrlShiftUGoesFirstToThePage) {
  struct Case {
    guint keyval;
    guint state;
    bool taken;
  };
  const Case cases[] = {
      {GDK_KEY_U, GDK_CONTROL_MASK | GDK_SHIFT_MASK, true},
      {GDK_KEY_u, GDK_CONTROL_MASK | GDK_SHIFT_MASK, true},
      // Num Lock and Caps Lock do not change the combination.
      {GDK_KEY_U, GDK_CONTROL_MASK | GDK_SHIFT_MASK | GDK_MOD2_MASK | GDK_LOCK_MASK, true},
      {GDK_KEY_U, GDK_CONTROL_MASK | GDK_SHIFT_MASK | GDK_MOD1_MASK, false},
      {GDK_KEY_U, GDK_CONTROL_MASK | GDK_SHIFT_MASK | GDK_SUPER_MASK, false},
      {GDK_KEY_u, GDK_CONTROL_MASK, false},
      {GDK_KEY_U, GDK_SHIFT_MASK, false},
      {GDK_KEY_E, GDK_CONTROL_MASK | GDK_SHIFT_MASK, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(taken_by_input_method(c.keyval, static_cast<GdkModifierType>(c.state)), c.taken) << c.keyval << " " << c.state;
}

TEST(InputMethodKeys, ThePageGetsTheKeyWithItsModifiers) {
  const std::string script = page_keydown_script(GDK_KEY_u);
  EXPECT_NE(script.find("key: 'U', code: 'KeyU', keyCode: 85, ctrlKey: true, shiftKey: true"), std::string::npos) << script;
  EXPECT_NE(script.find("return !target.dispatchEvent(press)"), std::string::npos);
}

}  // namespace
}  // namespace orvex::framework
