// A recipient file in a fresh temporary directory, removed with the object.
#pragma once

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

namespace velkor::testing {

class TempFile {
 public:
  explicit TempFile(const std::string& content) {
    std::string pattern = (std::filesystem::temp_directory_path() / "velkor-batch-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    dir_ = pattern;
    path_ = (dir_ / "recipients.txt").string();
    std::ofstream(path_, std::ios::binary) << content;
  }
  ~TempFile() { std::filesystem::remove_all(dir_); }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  const std::string& path() const { return path_; }

 private:
  std::filesystem::path dir_;
  std::string path_;
};

// "addr-001" ... in order; as many as asked.
inline std::vector<std::string> numberedAddresses(int count) {
  std::vector<std::string> out;
  for (int i = 1; i <= count; ++i) {
    std::string n = std::to_string(i);
    out.push_back("addr-" + std::string(n.size() < 3 ? 3 - n.size() : 0, '0') + n);
  }
  return out;
}

inline std::string oneAddressPerLine(const std::vector<std::string>& addresses) {
  std::string text;
  for (const auto& a : addresses) text += a + "\n";
  return text;
}

}  // namespace velkor::testing
