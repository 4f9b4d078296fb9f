// Reading back what a run left in a folder.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "core/utf8_path.h"

namespace velkor::testing {

inline std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void writeFile(const std::filesystem::path& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

// The names in `dir`, as UTF-8.
inline std::set<std::string> namesIn(const std::filesystem::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.insert(utf8FromPath(entry.path().filename()));
  return names;
}

// The one file in `dir` whose name ends with `suffix`; empty when there is not exactly one.
inline std::filesystem::path onlyFileEndingWith(const std::filesystem::path& dir, const std::string& suffix) {
  std::filesystem::path found;
  int count = 0;
  for (const auto& name : namesIn(dir)) {
    if (name.ends_with(suffix)) {
      found = dir / pathFromUtf8(name);
      ++count;
    }
  }
  return count == 1 ? found : std::filesystem::path();
}

}  // namespace velkor::testing
