// File paths as they travel through the program: UTF-8 text. On Windows a
// narrow std::filesystem::path would read the text in the ANSI code page, so
// every conversion goes through char8_t.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace velkor {

std::filesystem::path pathFromUtf8(std::string_view text);
std::string utf8FromPath(const std::filesystem::path& path);

}  // namespace velkor
