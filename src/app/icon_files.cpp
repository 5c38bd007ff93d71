// A build tool: writes the program's icon into an icon theme folder, one PNG file per size,
// as <folder>/<n>x<n>/apps/<name>.png.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "shell/tray_renderer.h"

// Exits with 2 on a wrong argument count and with 1 at the first folder or file that fails,
// leaving any files already written in place; it returns 0 only after every size is saved.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <theme folder> <icon name>\n", argv[0]);
    return 2;
  }
  const std::filesystem::path theme = argv[1];
  const std::string name = argv[2];
  for (int size : tally::kProgramIconSizes) {
    const tally::platform::TrayImage image = tally::program_icon_render(size);
    const std::string n = std::to_string(size);
    // For size 48 this gives <theme>/48x48/apps.
    const std::filesystem::path folder = theme / (n + "x" + n) / "apps";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) {
      std::fprintf(stderr, "%s: %s\n", folder.c_str(), ec.message().c_str());
      return 1;
    }
    // The pixbuf borrows the image's pixels and has no destroy function, so the image must outlive
    // it; rows are width*4 bytes of 8-bit RGBA, so 32 pixels wide gives 128-byte rows.
    GdkPixbuf* pixbuf =
        gdk_pixbuf_new_from_data(image.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, image.width,
                                 image.height, image.width * 4, nullptr, nullptr);
    const std::filesystem::path file = folder / (name + ".png");
    GError* error = nullptr;
    const bool saved = gdk_pixbuf_save(pixbuf, file.c_str(), "png", &error, nullptr);
    // The pixbuf is released before the save result is checked, so a failed save does not leak it.
    g_object_unref(pixbuf);
    if (!saved) {
      std::fprintf(stderr, "%s: %s\n", file.c_str(),
                   error != nullptr ? error->message : "not saved");
      if (error != nullptr) g_error_free(error);
      return 1;
    }
  }
  return 0;
}
