#include "platform/clipboard.h"

#include <gtk/gtk.h>

#include <cstring>
#include <memory>

namespace orvex::platform {

namespace {

GtkClipboard* desktop_clipboard() { return gtk_clipboard_get(GDK_SELECTION_CLIPBOARD); }

std::optional<ClipboardPixels> pixels_of(GdkPixbuf* pixbuf) {
  if (!pixbuf || gdk_pixbuf_get_colorspace(pixbuf) != GDK_COLORSPACE_RGB || gdk_pixbuf_get_bits_per_sample(pixbuf) != 8)
    return std::nullopt;
  const int width = gdk_pixbuf_get_width(pixbuf);
  const int height = gdk_pixbuf_get_height(pixbuf);
  const int channels = gdk_pixbuf_get_n_channels(pixbuf);
  const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
  ClipboardPixels out;
  out.width = width > 0 ? static_cast<std::uint64_t>(width) : 0;
  out.height = height > 0 ? static_cast<std::uint64_t>(height) : 0;
  if (!out.width || !out.height || (channels != 3 && channels != 4)) return out;
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  const guint8* src = gdk_pixbuf_read_pixels(pixbuf);
  out.rgba.resize(out.width * out.height * 4);
  auto* dst = reinterpret_cast<unsigned char*>(out.rgba.data());
  for (std::uint64_t y = 0; y < out.height; ++y) {
    const guint8* row = src + y * static_cast<std::uint64_t>(stride);
    unsigned char* to = dst + y * out.width * 4;
    if (channels == 4 && alpha) {
      std::memcpy(to, row, out.width * 4);
      continue;
    }
    for (std::uint64_t x = 0; x < out.width; ++x) {
      const guint8* p = row + x * static_cast<std::uint64_t>(channels);
      to[x * 4] = p[0];
      to[x * 4 + 1] = p[1];
      to[x * 4 + 2] = p[2];
      to[x * 4 + 3] = alpha ? p[3] : 255;
    }
  }
  return out;
}

using ImageDone = std::function<void(std::optional<ClipboardPixels>)>;
using UrisDone = std::function<void(std::optional<std::vector<std::string>>)>;

// What the clipboard serves while it is ours: the two flavours of one list.
struct OfferedFiles {
  std::string uri_list;      // "uri\r\n" per file
  std::string gnome_copied;  // "copy\nuri\nuri"
};

constexpr guint kUriList = 1;
constexpr guint kGnomeCopied = 2;

}  // namespace

void request_clipboard_image(ImageDone done) {
  gtk_clipboard_request_image(
      desktop_clipboard(),
      +[](GtkClipboard*, GdkPixbuf* pixbuf, gpointer data) {
        std::unique_ptr<ImageDone> done(static_cast<ImageDone*>(data));
        (*done)(pixbuf ? pixels_of(pixbuf) : std::nullopt);
      },
      new ImageDone(std::move(done)));
}

void request_clipboard_uris(UrisDone done) {
  gtk_clipboard_request_uris(
      desktop_clipboard(),
      +[](GtkClipboard*, gchar** uris, gpointer data) {
        std::unique_ptr<UrisDone> done(static_cast<UrisDone*>(data));
        if (!uris) {
          (*done)(std::nullopt);
          return;
        }
        std::vector<std::string> list;
        for (gchar** u = uris; *u; ++u) list.emplace_back(*u);
        (*done)(std::move(list));
      },
      new UrisDone(std::move(done)));
}

void request_clipboard_text(std::function<void(std::optional<std::string>)> done) {
  using TextDone = std::function<void(std::optional<std::string>)>;
  gtk_clipboard_request_text(
      desktop_clipboard(),
      +[](GtkClipboard*, const gchar* text, gpointer data) {
        std::unique_ptr<TextDone> done(static_cast<TextDone*>(data));
        (*done)(text ? std::optional<std::string>(text) : std::nullopt);
      },
      new TextDone(std::move(done)));
}

void set_clipboard_text(const std::string& text) {
  gtk_clipboard_set_text(desktop_clipboard(), text.data(), static_cast<gint>(text.size()));
}

std::optional<std::string> file_uri_path(const std::string& uri) {
  GError* error = nullptr;
  gchar* path = g_filename_from_uri(uri.c_str(), nullptr, &error);
  if (!path) {
    g_clear_error(&error);
    return std::nullopt;
  }
  std::string out(path);
  g_free(path);
  return out;
}

Status set_clipboard_file_list(const std::vector<std::string>& paths) {
  auto offered = std::make_unique<OfferedFiles>();
  offered->gnome_copied = "copy";
  for (const std::string& path : paths) {
    GError* error = nullptr;
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, &error);
    if (!uri) {
      std::string text = error ? error->message : "The path cannot be put on the clipboard.";
      g_clear_error(&error);
      return make_error(text);
    }
    offered->uri_list += std::string(uri) + "\r\n";
    offered->gnome_copied += "\n" + std::string(uri);
    g_free(uri);
  }
  static const GtkTargetEntry targets[] = {
      {const_cast<gchar*>("text/uri-list"), 0, kUriList},
      {const_cast<gchar*>("x-special/gnome-copied-files"), 0, kGnomeCopied},
  };
  OfferedFiles* owned = offered.release();
  const gboolean taken = gtk_clipboard_set_with_data(
      desktop_clipboard(), targets, G_N_ELEMENTS(targets),
      +[](GtkClipboard*, GtkSelectionData* selection, guint info, gpointer data) {
        const auto* files = static_cast<const OfferedFiles*>(data);
        const std::string& text = info == kGnomeCopied ? files->gnome_copied : files->uri_list;
        gtk_selection_data_set(selection, gtk_selection_data_get_target(selection), 8,
                               reinterpret_cast<const guchar*>(text.data()), static_cast<gint>(text.size()));
      },
      +[](GtkClipboard*, gpointer data) { delete static_cast<OfferedFiles*>(data); }, owned);
  if (!taken) {
    delete owned;
    return make_error("The clipboard could not be written.");
  }
  return ok_status();
}

}  // namespace orvex::platform
