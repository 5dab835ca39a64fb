// Native dialogs on a private X display: the message dialog's buttons and
// answers, the file choosers' answers, and a page's window.confirm waiting
// for the native dialog.
#include <gtest/gtest.h>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <optional>

#include "framework/app.h"
#include "framework/desktop_plugins.h"
#include "support/app_config.h"
#include "support/env_guard.h"
#include "support/main_loop.h"
#include "support/temp_dir.h"
#include "support/xvfb.h"

namespace orvex::framework {
namespace {

// Each test gets a fresh App with one window, "main". A test sends a plugin command with `call`,
// runs the main loop until `find_dialog` sees the dialog, answers it as a user would, and runs the
// loop again until the `Answer` is filled.
class NativeDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::use_shared_display(env_)) GTEST_SKIP() << "Xvfb is not available";
    env_.set("HOME", dir_.path().string());
    AppConfig c = test::app_config(dir_.path());
    c.windows.push_back(WindowConfig{.label = "main", .title = "Orvex"});
    // The App is held in an optional so that it can be built here, after the display and HOME are
    // set, and not together with the fixture.
    app_.emplace(std::move(c));
    register_desktop_plugins(*app_);
    ASSERT_TRUE(app_->build());
  }

  // The open dialog of this GTK type, or null.
  static GtkWidget* find_dialog(GType type) {
    // Hidden windows are passed over, so a dialog counts as closed once it is no longer visible.
    // With several matches the last one in the list is returned.
    GtkWidget* found = nullptr;
    GList* tops = gtk_window_list_toplevels();
    for (GList* t = tops; t; t = t->next)
      if (G_TYPE_CHECK_INSTANCE_TYPE(t->data, type) && gtk_widget_get_visible(GTK_WIDGET(t->data)))
        found = GTK_WIDGET(t->data);
    // The caller owns the list but not the windows in it, so only the list is freed.
    g_list_free(tops);
    return found;
  }

  // Empty until the command is answered; then it holds the success flag and the JSON text.
  struct Answer {
    std::optional<std::pair<bool, std::string>> value;
  };

  std::shared_ptr<Answer> call(std::string name, std::string body) {
    // The caller and the responder share ownership, so an answer that arrives after the test has
    // let go of its copy still writes to live memory.
    auto answer = std::make_shared<Answer>();
    InvokeRequest req;
    req.command = std::move(name);
    req.window_label = "main";
    req.body = std::move(body);
    app_->dispatch(std::move(req), Responder([answer](bool ok, std::string json) { answer->value = {ok, json}; }));
    return answer;
  }

  // The labels of the message dialog's buttons by response id 1, 2, 3.
  static std::vector<std::string> button_labels(GtkWidget* dialog) {
    std::vector<std::string> out;
    // An id without a button is skipped, so a dialog with two buttons gives two labels.
    for (int id = 1; id <= 3; ++id)
      if (GtkWidget* b = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), id))
        out.push_back(gtk_button_get_label(GTK_BUTTON(b)));
    return out;
  }

  test::EnvGuard env_;
  test::TempDir dir_;
  std::optional<App> app_;
};

TEST_F(NativeDialogs, MessageAnswersTheLabelOfThePressedButton) {
  struct Case {
    std::string body;
    std::vector<std::string> labels;
    int press;  // response id; 0 closes without a choice
    std::string answer;
  };
  // The answer is the label itself, as JSON text. In the third row the dialog is closed without a
  // choice, which answers the cancel label, here "Keep". In the last row response 2 is the second
  // button, "No".
  for (const Case& c : std::vector<Case>{
           {R"({"message":"Saved","title":"Orvex","kind":"info"})", {"Ok"}, 1, "\"Ok\""},
           {R"({"message":"Delete?","kind":"warning","buttons":{"OkCancelCustom":["Delete","Cancel"]}})",
            {"Delete", "Cancel"}, 1, "\"Delete\""},
           {R"({"message":"Delete?","buttons":{"OkCancelCustom":["Delete","Keep"]}})", {"Delete", "Keep"}, 0,
            "\"Keep\""},
           {R"({"message":"Go on?","buttons":"YesNoCancel"})", {"Yes", "No", "Cancel"}, 2, "\"No\""},
       }) {
    auto answer = call("plugin:dialog|message", c.body);
    GtkWidget* dialog = nullptr;
    ASSERT_TRUE(test::pump_until([&] { return (dialog = find_dialog(GTK_TYPE_MESSAGE_DIALOG)) != nullptr; })) << c.body;
    // Only the first row sends a title; the others must show "Orvex" without naming it.
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(dialog)), "Orvex");
    EXPECT_EQ(button_labels(dialog), c.labels) << c.body;
    EXPECT_FALSE(answer->value);  // waits for the user
    // GTK_RESPONSE_DELETE_EVENT is the response a dialog gives when its window is closed, so 0 in
    // the table stands for that.
    gtk_dialog_response(GTK_DIALOG(dialog), c.press ? c.press : GTK_RESPONSE_DELETE_EVENT);
    ASSERT_TRUE(test::pump_until([&] { return answer->value.has_value(); }));
    EXPECT_EQ(*answer->value, std::make_pair(true, c.answer)) << c.body;
    // The old dialog must be gone before the next round, or `find_dialog` could return it in place
    // of the new one.
    EXPECT_TRUE(test::pump_until([&] { return find_dialog(GTK_TYPE_MESSAGE_DIALOG) == nullptr; }));
  }
  // Bad arguments are answered during the dispatch itself. The value is read here without running
  // the main loop, so a later answer would leave an empty optional.
  EXPECT_EQ(*call("plugin:dialog|message", R"({"title":"x"})")->value,
            std::make_pair(false, std::string(
                                      "\"invalid args `message` for command `message`: missing required key message\"")));
  EXPECT_FALSE(call("plugin:dialog|message", "[1]")->value->first);
}

TEST_F(NativeDialogs, ChoosersAnswerThePathOrNullWhenCancelled) {
  std::filesystem::path folder = dir_ / "a folder with spaces";
  std::filesystem::create_directories(folder);
  // The spaces and the leading dash check that the name reaches the page unchanged and is not
  // split or taken for an option.
  std::filesystem::path file = folder / "-leading dash.png";
  std::ofstream(file) << "x";

  auto open = call("plugin:dialog|open",
                   R"({"options":{"title":"Choose wallpaper","filters":[{"name":"Images","extensions":["png"]}]}})");
  GtkWidget* chooser = nullptr;
  ASSERT_TRUE(test::pump_until([&] { return (chooser = find_dialog(GTK_TYPE_FILE_CHOOSER_DIALOG)) != nullptr; }));
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(chooser)), "Choose wallpaper");
  ASSERT_TRUE(gtk_file_chooser_select_filename(GTK_FILE_CHOOSER(chooser), file.c_str()));
  // The chooser takes up a selection asynchronously while the main loop runs. Accepting before it
  // reports a file name could answer without a path.
  test::pump_until([&] {
    gchar* f = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser));
    bool there = f != nullptr;
    // Each poll gets a newly allocated string, which has to be freed even though only its presence
    // matters.
    g_free(f);
    return there;
  });
  gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
  ASSERT_TRUE(test::pump_until([&] { return open->value.has_value(); }));
  EXPECT_EQ(*open->value, std::make_pair(true, "\"" + file.string() + "\""));

  auto save = call("plugin:dialog|save", R"({"defaultPath":")" + (folder / "notes.md").string() + "\"}");
  ASSERT_TRUE(test::pump_until([&] { return (chooser = find_dialog(GTK_TYPE_FILE_CHOOSER_DIALOG)) != nullptr; }));
  // The action tells the save chooser from the open chooser used above, as both have the same GTK
  // type.
  EXPECT_EQ(gtk_file_chooser_get_action(GTK_FILE_CHOOSER(chooser)), GTK_FILE_CHOOSER_ACTION_SAVE);
  gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
  ASSERT_TRUE(test::pump_until([&] { return save->value.has_value(); }));
  // Cancelling is a successful answer with the value null, not a failure.
  EXPECT_EQ(*save->value, std::make_pair(true, std::string("null")));
}

TEST_F(NativeDialogs, APageConfirmWaitsForTheNativeAnswer) {
  WebKitWebView* view = app_->window("main")->webview();
  ASSERT_TRUE(test::pump_until([&] { return !webkit_web_view_is_loading(view); }));
  for (auto [press, expected] : {std::pair{GTK_RESPONSE_YES, true}, std::pair{GTK_RESPONSE_NO, false}}) {
    // The callback writes through a pointer to this local, so the round must not end before the
    // value has arrived.
    struct Result {
      std::optional<bool> value;
    } result;
    // `confirm` holds up the page's script until it is answered. The evaluation is asynchronous,
    // so the test can go on running the main loop and press the button meanwhile.
    webkit_web_view_evaluate_javascript(
        view, "window.confirm('Delete the folder?')", -1, nullptr, nullptr, nullptr,
        +[](GObject* object, GAsyncResult* res, gpointer data) {
          // Null means that the script failed; `value` then stays empty and the wait below fails.
          // A value that is returned belongs to the caller, hence the unref.
          JSCValue* v = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(object), res, nullptr);
          if (v) {
            static_cast<Result*>(data)->value = jsc_value_to_boolean(v);
            g_object_unref(v);
          }
        },
        &result);
    GtkWidget* dialog = nullptr;
    ASSERT_TRUE(test::pump_until([&] { return (dialog = find_dialog(GTK_TYPE_MESSAGE_DIALOG)) != nullptr; }));
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(dialog)), "Orvex");
    // The dialog is open but not answered, so `confirm` must not have returned yet.
    EXPECT_FALSE(result.value);
    gtk_dialog_response(GTK_DIALOG(dialog), press);
    ASSERT_TRUE(test::pump_until([&] { return result.value.has_value(); }));
    EXPECT_EQ(*result.value, expected);
  }
}

}  // namespace
}  // namespace orvex::framework
