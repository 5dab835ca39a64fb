#include "pasteboard/png_encoder.h"

#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <vector>

namespace orvex::pasteboard {

namespace {

struct Sink {
  std::string out;
  std::string error;
};

void on_error(png_structp png, png_const_charp message) {
  auto* sink = static_cast<Sink*>(png_get_error_ptr(png));
  sink->error = message ? message : "PNG encoding failed.";
  png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

void on_write(png_structp png, png_bytep data, png_size_t length) {
  static_cast<Sink*>(png_get_io_ptr(png))->out.append(reinterpret_cast<const char*>(data), length);
}

void on_flush(png_structp) {}

Result<std::string> encode_png(std::uint32_t width, std::uint32_t height, const std::string& pixels, unsigned channels) {
  if (static_cast<std::uint64_t>(width) * height * channels != pixels.size())
    return make_error("The image data does not match its size.");
  Sink sink;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, on_error, on_warning);
  if (!png) return make_error("PNG encoding could not start.");
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return make_error("PNG encoding could not start.");
  }
  std::vector<png_bytep> rows(height);
  auto* base = reinterpret_cast<png_bytep>(const_cast<char*>(pixels.data()));
  for (std::uint32_t y = 0; y < height; ++y) rows[y] = base + static_cast<std::size_t>(y) * width * channels;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return make_error(sink.error.empty() ? std::string("PNG encoding failed.") : sink.error);
  }
  png_set_write_fn(png, &sink, on_write, on_flush);
  png_set_IHDR(png, info, width, height, 8, channels == 4 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  // Fast settings: one cheap filter and the quickest deflate level still
  // shrink screenshots well.
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
  png_set_compression_level(png, Z_BEST_SPEED);
  png_set_compression_strategy(png, Z_RLE);
  png_write_info(png, info);
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return std::move(sink.out);
}

}  // namespace

Result<std::string> encode_png_rgba(std::uint32_t width, std::uint32_t height, const std::string& rgba) {
  return encode_png(width, height, rgba, 4);
}

Result<std::string> encode_png_rgb(std::uint32_t width, std::uint32_t height, const std::string& rgb) {
  return encode_png(width, height, rgb, 3);
}

}  // namespace orvex::pasteboard
