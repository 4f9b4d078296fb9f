// Fonts on Windows: Microsoft YaHei for Chinese, Segoe UI for the mask bullet.
// Without YaHei (Wine has no Chinese font of its own) the Noto Sans CJK of a
// Linux host serves, reached through Wine's Z: drive, the host's root.
#include <array>
#include <cstdlib>
#include <filesystem>
#include <span>

#include "app/platform/font_files.h"

namespace velkor {
namespace {

std::filesystem::path systemFontPath(const char* file) {
  const char* windir = std::getenv("WINDIR");
  return std::filesystem::path(windir ? windir : "C:\\Windows") / "Fonts" / file;
}

// The first of `faces` that exists.
Result<FontFile> firstInstalled(std::span<const FontFile> faces) {
  for (const FontFile& face : faces)
    if (std::filesystem::exists(face.path)) return face;
  return fail("font not installed: " + faces.front().path);
}

}  // namespace

Result<FontFile> findChineseFont(std::u32string_view) {
  const std::array<FontFile, 2> faces = {
      FontFile{systemFontPath("msyh.ttc").string(), 0},
      FontFile{"Z:\\usr\\share\\fonts\\opentype\\noto\\NotoSansCJK-Regular.ttc", 2},  // face 2: Simplified Chinese
  };
  return firstInstalled(faces);
}

Result<FontFile> findLatinFont(std::u32string_view) {
  const std::array<FontFile, 1> faces = {FontFile{systemFontPath("segoeui.ttf").string(), 0}};
  return firstInstalled(faces);
}

}  // namespace velkor
