// Fonts on Windows: Microsoft YaHei for Chinese, Segoe UI for the mask bullet.
#include <cstdlib>
#include <filesystem>

#include "app/font_files.h"

namespace velkor {
namespace {

Result<FontFile> systemFont(const char* file) {
  const char* windir = std::getenv("WINDIR");
  const std::filesystem::path path = std::filesystem::path(windir ? windir : "C:\\Windows") / "Fonts" / file;
  if (!std::filesystem::exists(path)) return fail(std::string("font not installed: ") + path.string());
  return FontFile{path.string(), 0};
}

}  // namespace

Result<FontFile> findChineseFont(std::u32string_view) { return systemFont("msyh.ttc"); }
Result<FontFile> findLatinFont(std::u32string_view) { return systemFont("segoeui.ttf"); }

}  // namespace velkor
