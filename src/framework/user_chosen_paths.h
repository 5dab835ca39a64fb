// Paths the user chose by hand in this run of the program: files picked in an
// open dialog or dropped on a window, and the destination last chosen in a
// save dialog. Commands that read or write a path the page names check it
// here, so that a page cannot make them touch any other file.
#pragma once

#include <filesystem>
#include <string_view>

namespace orvex::framework {

// Records a file the user picked in an open dialog or dropped on a window.
void note_opened_path(std::string_view path);
// Records the destination the user chose in a save dialog (the latest wins).
void note_save_path(std::string_view path);

// Whether the user picked or dropped exactly this path.
bool is_opened_path(const std::filesystem::path& path);
// Whether this is the destination the user last chose in a save dialog.
bool is_save_path(const std::filesystem::path& path);

}  // namespace orvex::framework
