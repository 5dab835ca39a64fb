/*
 * Checks an image, derives a file name from a key and stores a copy under that name, for one
 * global slot and one slot per project. Saving goes from the source check through save_checked to
 * the shared image store; removal prunes by the same key. The key is the only link between the
 * two, so both must derive it alike. The commands at the end add the application-data folder to
 * these steps.
 */
#include "chat_background/chat_background.h"

#include "commands/command.h"
#include "common/text.h"
#include "fs/stored_images.h"

namespace orvex::chat_background {

namespace stdfs = std::filesystem;

namespace {

constexpr const char* kGlobalKey = "chat-background";
// Must stay above kBackgroundRules, which reads it while being built: globals in one file are
// initialized in order of definition.
const std::string kBadType = "Background must be a PNG, JPG, GIF, or WebP image.";
const fs::ImageRules kBackgroundRules{kMaxBackgroundBytes, "Background is too large (maximum 25 MB).",
                                      {"png", "jpg", "jpeg", "gif", "webp"}, kBadType};

// With the global key and a PNG, the names are ".chat-background-upload" and
// "chat-background.png". A later JPG gets a different final name and so cannot overwrite the PNG,
// hence the prune callback for the same key.
Result<std::string> save_checked(const stdfs::path& folder, const std::string& key, const fs::CheckedImage& image) {
  return fs::store_image_copy(folder, image, "." + key + "-upload", key + "." + image.extension, key,
                              [&] { return fs::prune_stored_files(folder, key, false); });
}

}  // namespace

Result<stdfs::path> chat_backgrounds_dir() { return fs::app_data_subfolder("backgrounds"); }

// Trimming makes " app " and "app" share one key. Changing the prefix or hash would cut projects
// off from images already stored.
std::string chat_background_project_key(const std::string& project) {
  return "project-" + fs::fnv1a64_hex(trim_unicode_space(project));
}

Result<std::string> chat_background_save_global(const stdfs::path& folder, const std::string& source) {
  return save_checked(folder, kGlobalKey, TRY(fs::check_image_source(source, kBackgroundRules)));
}

Result<std::string> chat_background_save_project(const stdfs::path& folder, const std::string& project,
                                                 const std::string& source) {
  if (trim_unicode_space(project).empty()) return make_error("Project is required");
  return save_checked(folder, chat_background_project_key(project), TRY(fs::check_image_source(source, kBackgroundRules)));
}

Status chat_background_prune_global(const stdfs::path& folder) { return fs::prune_stored_files(folder, kGlobalKey, false); }

// A blank project is not refused here; it gives the key of the empty text, which both project save
// paths reject.
Status chat_background_prune_project(const stdfs::path& folder, const std::string& project) {
  return fs::prune_stored_files(folder, chat_background_project_key(project), false);
}

namespace {

using commands::arg;

// Calling chat_background_save_global here would need the folder as an argument, and so create it
// even for a rejected image.
ORVEX_COMMAND(save_chat_background, commands::blocking, commands::params(arg<std::string>("sourcePath")),
              [](std::string source) -> Result<std::string> {
                // The source is checked before the folder is made.
                const fs::CheckedImage image = TRY(fs::check_image_source(source, kBackgroundRules));
                return save_checked(TRY(chat_backgrounds_dir()), kGlobalKey, image);
              });

ORVEX_COMMAND(remove_chat_background, commands::blocking, commands::params(),
              []() -> Status { return chat_background_prune_global(TRY(chat_backgrounds_dir())); });

ORVEX_COMMAND(save_project_chat_background, commands::blocking,
              commands::params(arg<std::string>("project"), arg<std::string>("sourcePath")),
              [](std::string project, std::string source) -> Result<std::string> {
                if (trim_unicode_space(project).empty()) return make_error("Project is required");
                const fs::CheckedImage image = TRY(fs::check_image_source(source, kBackgroundRules));
                return save_checked(TRY(chat_backgrounds_dir()), chat_background_project_key(project), image);
              });

ORVEX_COMMAND(remove_project_chat_background, commands::blocking, commands::params(arg<std::string>("project")),
              [](std::string project) -> Status {
                return chat_background_prune_project(TRY(chat_backgrounds_dir()), project);
              });

}  // namespace

}  // namespace orvex::chat_background
