#include "send/address_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <new>
#include <system_error>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

#include "core/text.h"
#include "core/utf8_path.h"

namespace velkor {
namespace {

Error systemError(int code) { return Error(std::generic_category().message(code)); }

// The largest recipient file read: far beyond any real list of addresses, and
// the bound for a file that keeps growing while it is read.
constexpr std::uint64_t maxFileBytes = std::uint64_t{1} << 30;

Error notRegularFile() { return Error("不是普通文件（管道、设备等不能作为接收地址文件）"); }
Error fileTooLarge() { return Error("文件大于 1 GiB，不能作为接收地址文件"); }

struct CloseFile {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, CloseFile>;

#ifdef _WIN32
// Opening never waits here: a console, a device or a pipe opens at once and
// is refused by its type.
File openForReading(const std::filesystem::path& path) { return File(_wfopen(path.c_str(), L"rb")); }

// The file's type and size, taken from the open file itself.
bool statOpenFile(std::FILE* file, unsigned& type, std::uint64_t& size) {
  struct _stat64 st;
  if (_fstat64(_fileno(file), &st) != 0) return false;
  type = st.st_mode & _S_IFMT;
  size = static_cast<std::uint64_t>(st.st_size);
  return true;
}
constexpr unsigned regularType = _S_IFREG, directoryType = _S_IFDIR;
#else
// Non-blocking, because opening a FIFO would otherwise wait for a writer; the
// flag changes nothing for the regular files that are read.
File openForReading(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  File file(::fdopen(fd, "rb"));
  if (!file) {
    const int err = errno;
    ::close(fd);
    errno = err;
  }
  return file;
}

bool statOpenFile(std::FILE* file, unsigned& type, std::uint64_t& size) {
  struct stat st;
  if (::fstat(::fileno(file), &st) != 0) return false;
  type = st.st_mode & S_IFMT;
  size = static_cast<std::uint64_t>(st.st_size);
  return true;
}
constexpr unsigned regularType = S_IFREG, directoryType = S_IFDIR;
#endif

// The whole file as bytes. Only a regular file of at most maxFileBytes is
// read; a pipe or a device is refused before any byte is read, so the reader
// never waits on one nor fills memory from an endless one.
Result<std::string> readWholeFile(std::string_view pathText) {
  const File file = openForReading(pathFromUtf8(pathText));
  if (!file) return fail(systemError(errno));
  unsigned type = 0;
  std::uint64_t size = 0;
  if (!statOpenFile(file.get(), type, size)) return fail(systemError(errno));
  if (type == directoryType) return fail(systemError(EISDIR));
  if (type != regularType) return fail(notRegularFile());
  if (size > maxFileBytes) return fail(fileTooLarge());

  std::string data;
  try {
    // One byte more than the size, so that a complete read ends short of it.
    std::size_t capacity = static_cast<std::size_t>(size) + 1;
    // Read until end of file: the size is only a hint, the file may change,
    // but never beyond one byte over the bound.
    while (true) {
      if (capacity <= data.size())
        capacity = static_cast<std::size_t>(
            std::min<std::uint64_t>(data.size() + (data.size() / 2) + 65536, maxFileBytes + 1));
      const std::size_t have = data.size();
      data.resize_and_overwrite(capacity, [&](char* buf, std::size_t n) {
        return have + std::fread(buf + have, 1, n - have, file.get());
      });
      if (data.size() > maxFileBytes) return fail(fileTooLarge());
      if (data.size() < capacity) break;
    }
  } catch (const std::bad_alloc&) {
    return fail(systemError(ENOMEM));
  }
  if (std::ferror(file.get())) return fail(systemError(errno ? errno : EIO));
  return data;
}

constexpr std::array<bool, 256> separatorTable() {
  std::array<bool, 256> t{};
  for (unsigned char c : {'\t', '\n', '\r', ' ', ',', ';'}) t[c] = true;
  return t;
}
constexpr auto isSeparator = separatorTable();

// Accepted tokens as views into the file's bytes, in acceptance order, with
// an open-addressing index over them. Each slot holds a token's 32-bit hash
// beside its position, so probing reads one stretch of the table and a token
// is compared only when the hashes agree.
class TokenSet {
 public:
  // Sized for about `expectedTokens` so that a typical file never rehashes.
  explicit TokenSet(std::size_t expectedTokens) {
    tokens_.reserve(expectedTokens);
    std::size_t slots = 1024;
    while (slots < expectedTokens * 2) slots *= 2;
    slots_.assign(slots, 0);
  }

  static std::uint32_t hash(std::string_view token) {
    return static_cast<std::uint32_t>(std::hash<std::string_view>{}(token));
  }

  // Asks the cache for the slot a later insert of this hash starts at (a
  // hint only, so compilers without the builtin simply skip it).
  void prefetch([[maybe_unused]] std::uint32_t h) const {
#if defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(&slots_[h & (slots_.size() - 1)]);
#endif
  }

  // Adds `token` (whose hash is `h`) unless an equal one is already there.
  void insert(std::string_view token, std::uint32_t h) {
    if (tokens_.size() >= maxTokens) throw std::bad_alloc();
    if ((tokens_.size() + 1) * 2 > slots_.size()) grow();
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = h & mask;; i = (i + 1) & mask) {
      const std::uint64_t slot = slots_[i];
      if (slot == 0) {
        tokens_.push_back(token);
        slots_[i] = (std::uint64_t{h} << 32) | tokens_.size();
        return;
      }
      if (static_cast<std::uint32_t>(slot >> 32) == h && tokens_[(slot & 0xFFFFFFFF) - 1] == token) return;
    }
  }

  // The accepted tokens; the index is released.
  std::vector<std::string_view> take() && {
    slots_ = {};
    return std::move(tokens_);
  }

 private:
  // Positions are 32-bit and the table stays within 2^32 slots, so the
  // stored hashes are enough to place every token again.
  static constexpr std::size_t maxTokens = std::size_t{1} << 31;

  void grow() {
    std::vector<std::uint64_t> bigger(slots_.size() * 2, 0);
    const std::size_t mask = bigger.size() - 1;
    for (const std::uint64_t slot : slots_) {
      if (slot == 0) continue;
      std::size_t i = (slot >> 32) & mask;
      while (bigger[i] != 0) i = (i + 1) & mask;
      bigger[i] = slot;
    }
    slots_ = std::move(bigger);
  }

  std::vector<std::string_view> tokens_;
  std::vector<std::uint64_t> slots_;  // 0 empty, else hash << 32 | (position in tokens_ + 1)
};

// An EVM address and its line feed; shorter chains' addresses only make the
// first guess of the table's size a little small.
constexpr std::size_t kTypicalTokenBytes = 43;

constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

}  // namespace

std::vector<std::string_view> addressFileTokens(std::string_view text) {
  // Editors that save UTF-8 "with signature" put a byte-order mark first; it
  // belongs to the encoding, not to the first address.
  if (text.starts_with(kUtf8ByteOrderMark)) text.remove_prefix(kUtf8ByteOrderMark.size());
  TokenSet seen(text.size() / kTypicalTokenBytes);
  // Tokens are hashed a batch ahead of their inserts and their slots
  // prefetched, so the table's cache misses overlap instead of queueing.
  struct Pending {
    std::string_view token;
    std::uint32_t hash;
  };
  std::array<Pending, 16> batch;
  std::size_t pending = 0;
  auto insertPending = [&] {
    for (std::size_t k = 0; k < pending; ++k) seen.insert(batch[k].token, batch[k].hash);
    pending = 0;
  };

  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && isSeparator[static_cast<unsigned char>(text[i])]) ++i;
    const std::size_t start = i;
    while (i < text.size() && !isSeparator[static_cast<unsigned char>(text[i])]) ++i;
    const std::string_view token = trimSpace(text.substr(start, i - start));
    if (token.empty() || token.front() == '#') continue;
    const std::uint32_t h = TokenSet::hash(token);
    seen.prefetch(h);
    batch[pending++] = {token, h};
    if (pending == batch.size()) insertPending();
  }
  insertPending();
  return std::move(seen).take();
}

Result<std::vector<std::string>> loadAddressFile(std::string_view path) {
  const std::string_view trimmed = trimSpace(path);
  if (trimmed.empty()) return fail("请填写接收地址 txt 文件路径");
  auto data = readWholeFile(trimmed);
  if (!data) return fail(wrap("读取接收地址文件失败", data.error()));

  try {
    const std::vector<std::string_view> tokens = addressFileTokens(*data);
    return std::vector<std::string>(tokens.begin(), tokens.end());
  } catch (const std::bad_alloc&) {
    return fail(wrap("读取接收地址文件失败", systemError(ENOMEM)));
  }
}

}  // namespace velkor
