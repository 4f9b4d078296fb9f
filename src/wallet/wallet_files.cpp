#include "wallet/wallet_files.h"

#include <filesystem>
#include <mutex>
#include <system_error>
#include <utility>

#include "core/stderr_line.h"
#include "core/utf8_path.h"
#include "wallet/owner_only_fs.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace velkor {
namespace fs = std::filesystem;
namespace {

constexpr const char8_t* kFileNames[] = {u8"私钥.txt", u8"地址.txt", u8"地址+私钥.txt"};

// Where a file of the set is written before the whole set is complete.
fs::path tempName(const char8_t* name) { return std::u8string(name) + u8".tmp"; }

std::string joinLines(const std::vector<std::string>& lines) {
  std::size_t size = lines.empty() ? 0 : lines.size() - 1;
  for (const auto& l : lines) size += l.size();
  std::string out;
  out.reserve(size);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i != 0) out.push_back('\n');
    out += lines[i];
  }
  return out;
}

// Held for the whole of a set's write; the process takes it for good before it
// ends, so a window closed mid-write still leaves a complete set behind.
std::mutex& setWriteMutex() {
  static std::mutex mutex;
  return mutex;
}

// What one run has done to the folder so far, undone in reverse order unless
// the run completes: renames are turned back, the sub-folder made for the
// earlier set and the temporary files are removed.
class PendingSet {
 public:
  PendingSet() {
    temps_.reserve(std::size(kFileNames));
    renames_.reserve(2 * std::size(kFileNames));
  }
  PendingSet(const PendingSet&) = delete;
  PendingSet& operator=(const PendingSet&) = delete;
  ~PendingSet() {
    if (kept_) return;
    std::error_code ignored;
    for (auto it = renames_.rbegin(); it != renames_.rend(); ++it) fs::rename(it->second, it->first, ignored);
    if (!asideFolder_.empty()) fs::remove(asideFolder_, ignored);
    for (const auto& temp : temps_) fs::remove(temp, ignored);
  }

  Result<void> write(fs::path temp, const std::string& content) {
    if (auto r = writeOwnerOnlyFile(temp, content); !r) return r;
    temps_.push_back(std::move(temp));
    return {};
  }
  void madeAsideFolder(fs::path folder) { asideFolder_ = std::move(folder); }
  Result<void> rename(const fs::path& from, const fs::path& to) {
    std::pair<fs::path, fs::path> step(from, to);  // built before the move, so recording it cannot fail
    std::error_code ec;
    fs::rename(from, to, ec);
    if (ec) return fail(fileSystemError("rename", from, ec));
    renames_.push_back(std::move(step));
    return {};
  }
  void keep() { kept_ = true; }

 private:
  std::vector<fs::path> temps_;
  fs::path asideFolder_;
  std::vector<std::pair<fs::path, fs::path>> renames_;
  bool kept_ = false;
};

// A new owner-only sub-folder of `dir` named by the local date and time, with
// "_2", "_3", ... added when that name is taken.
Result<fs::path> createAsideFolder(const fs::path& dir) {
  const std::string stamp = localTimeText("%Y-%m-%d_%H-%M-%S");
  constexpr int kTries = 1000;
  for (int n = 1; n <= kTries; ++n) {
    const fs::path folder = dir / pathFromUtf8(n == 1 ? stamp : stamp + "_" + std::to_string(n));
    auto created = createOwnerOnlyDir(folder);
    if (!created) return fail(created.error());
    if (*created) return folder;
  }
  return fail(fileSystemError("mkdir", dir / pathFromUtf8(stamp), std::make_error_code(std::errc::file_exists)));
}

// Moves whichever of the three files `dir` holds into a new sub-folder and
// returns that folder; an empty path when there was nothing to move.
Result<fs::path> moveEarlierSetAside(const fs::path& dir, PendingSet& pending) {
  std::vector<const char8_t*> present;
  for (const char8_t* name : kFileNames) {
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(dir / name, ec);
    if (status.type() == fs::file_type::not_found) continue;
    if (ec) return fail(fileSystemError("stat", dir / name, ec));
    present.push_back(name);
  }
  if (present.empty()) return fs::path();
  auto folder = createAsideFolder(dir);
  if (!folder) return fail(folder.error());
  pending.madeAsideFolder(*folder);
  for (const char8_t* name : present) {
    if (auto r = pending.rename(dir / name, *folder / name); !r) return fail(r.error());
  }
  return *folder;
}

}  // namespace

std::string exeDir() {
  std::error_code ec;
#ifdef _WIN32
  std::wstring buf(32768, L'\0');
  const DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
  if (n == 0 || n >= buf.size()) return ".";
  buf.resize(n);
  const fs::path exe(buf);
#else
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return ".";
#endif
  const fs::path dir = exe.parent_path();
  return dir.empty() ? "." : utf8FromPath(dir);
}

Result<WalletFilesPlace> writeWalletFiles(const std::string& dirName, const std::vector<std::string>& privLines,
                                          const std::vector<std::string>& addrLines,
                                          const std::vector<std::string>& bothLines) {
  return writeWalletFilesIn(exeDir(), dirName, privLines, addrLines, bothLines);
}

Result<WalletFilesPlace> writeWalletFilesIn(const std::string& baseDir, const std::string& dirName,
                                            const std::vector<std::string>& privLines,
                                            const std::vector<std::string>& addrLines,
                                            const std::vector<std::string>& bothLines) {
  // "." joined with a name is the bare name, as the done line shows it.
  const fs::path dir = baseDir == "." ? pathFromUtf8(dirName) : pathFromUtf8(baseDir) / pathFromUtf8(dirName);
  const std::lock_guard<std::mutex> writing(setWriteMutex());
  if (auto r = createOwnerOnlyDirs(dir); !r) return fail(r.error());
  const std::vector<std::string>* lists[] = {&privLines, &addrLines, &bothLines};
  PendingSet pending;
  for (std::size_t i = 0; i < std::size(kFileNames); ++i) {
    // One buffer per file, released before the next is built.
    if (auto r = pending.write(dir / tempName(kFileNames[i]), joinLines(*lists[i])); !r) return fail(r.error());
  }
  auto aside = moveEarlierSetAside(dir, pending);
  if (!aside) return fail(wrap("移开上一批钱包失败", aside.error()));
  for (const char8_t* name : kFileNames) {
    if (auto r = pending.rename(dir / tempName(name), dir / name); !r) return fail(r.error());
  }
  pending.keep();
  return WalletFilesPlace{utf8FromPath(dir), aside->empty() ? std::string() : utf8FromPath(*aside)};
}

void holdWalletFileWritesForExit() {
  // Never released: the caller ends the process next.
  setWriteMutex().lock();
}

}  // namespace velkor
