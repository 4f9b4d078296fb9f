#include "send/address_file.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <new>
#include <system_error>

#include "core/text.h"

namespace velkor {
namespace {

Error systemError(int code) { return Error(std::generic_category().message(code)); }

std::FILE* openForReading(const std::filesystem::path& path) {
#ifdef _WIN32
  return _wfopen(path.c_str(), L"rb");
#else
  return std::fopen(path.c_str(), "rb");
#endif
}

// The whole file as bytes, or the system's error.
Result<std::string> readWholeFile(std::string_view pathText) {
  const std::filesystem::path path(std::u8string(pathText.begin(), pathText.end()));
  std::FILE* file = openForReading(path);
  if (!file) return fail(systemError(errno));
  std::error_code sizeErr;
  const auto expected = std::filesystem::file_size(path, sizeErr);
  std::string data;
  int readErr = 0;
  try {
    // One byte more than the size, so that a complete read ends short of it.
    std::size_t capacity = sizeErr ? 0 : static_cast<std::size_t>(expected) + 1;
    // Read until end of file: the size is only a hint, the file may change.
    while (true) {
      if (capacity <= data.size()) capacity = data.size() + (data.size() / 2) + 65536;
      const std::size_t have = data.size();
      data.resize_and_overwrite(capacity, [&](char* buf, std::size_t n) {
        return have + std::fread(buf + have, 1, n - have, file);
      });
      if (data.size() < capacity) break;
    }
    if (std::ferror(file)) readErr = errno ? errno : EIO;
  } catch (const std::bad_alloc&) {
    readErr = ENOMEM;
  }
  std::fclose(file);
  if (readErr) return fail(systemError(readErr));
  return data;
}

constexpr std::array<bool, 256> separatorTable() {
  std::array<bool, 256> t{};
  for (unsigned char c : {'\t', '\n', '\r', ' ', ',', ';'}) t[c] = true;
  return t;
}
constexpr auto isSeparator = separatorTable();

// Accepted tokens as views into the file's bytes, with an open-addressing
// index over them: duplicates are found in constant time per token.
class TokenSet {
 public:
  // Adds `token` unless an equal one is already there.
  void insert(std::string_view token) {
    if (tokens_.size() >= maxTokens) throw std::bad_alloc();
    if ((tokens_.size() + 1) * 4 > slots_.size() * 3) grow();
    const auto h = static_cast<std::uint32_t>(std::hash<std::string_view>{}(token));
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = h & mask;; i = (i + 1) & mask) {
      const std::uint32_t slot = slots_[i];
      if (slot == 0) {
        tokens_.push_back(token);
        hashes_.push_back(h);
        slots_[i] = static_cast<std::uint32_t>(tokens_.size());
        return;
      }
      if (hashes_[slot - 1] == h && tokens_[slot - 1] == token) return;
    }
  }

  const std::vector<std::string_view>& tokens() const { return tokens_; }

 private:
  // Slot indices are 32-bit and the table stays within 2^32 slots, so the
  // stored 32-bit hashes are enough to place every token again.
  static constexpr std::size_t maxTokens = std::size_t{1} << 31;

  void grow() {
    std::vector<std::uint32_t> bigger(slots_.empty() ? 1024 : slots_.size() * 2, 0);
    const std::size_t mask = bigger.size() - 1;
    for (std::size_t k = 0; k < tokens_.size(); ++k) {
      std::size_t i = hashes_[k] & mask;
      while (bigger[i] != 0) i = (i + 1) & mask;
      bigger[i] = static_cast<std::uint32_t>(k + 1);
    }
    slots_ = std::move(bigger);
  }

  std::vector<std::string_view> tokens_;
  std::vector<std::uint32_t> hashes_;  // low bits of each token's hash, to skip most compares
  std::vector<std::uint32_t> slots_;   // 0 empty, else index + 1 into tokens_
};

}  // namespace

Result<std::vector<std::string>> loadAddressFile(std::string_view path) {
  const std::string_view trimmed = trimSpace(path);
  if (trimmed.empty()) return fail("请填写接收地址 txt 文件路径");
  auto data = readWholeFile(trimmed);
  if (!data) return fail(wrap("读取接收地址文件失败", data.error()));

  try {
    const std::string_view text = *data;
    TokenSet seen;
    std::size_t i = 0;
    while (i < text.size()) {
      while (i < text.size() && isSeparator[static_cast<unsigned char>(text[i])]) ++i;
      const std::size_t start = i;
      while (i < text.size() && !isSeparator[static_cast<unsigned char>(text[i])]) ++i;
      if (i == start) break;
      const std::string_view token = trimSpace(text.substr(start, i - start));
      if (token.empty() || token.front() == '#') continue;
      seen.insert(token);
    }
    return std::vector<std::string>(seen.tokens().begin(), seen.tokens().end());
  } catch (const std::bad_alloc&) {
    return fail(wrap("读取接收地址文件失败", systemError(ENOMEM)));
  }
}

}  // namespace velkor
