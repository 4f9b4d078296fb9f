#include "wallet/wallet_files.h"

#include <filesystem>
#include <system_error>

#include "core/utf8_path.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <fstream>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace velkor {
namespace fs = std::filesystem;
namespace {

Error fileError(std::string_view op, const fs::path& path, std::error_code ec) {
  return Error(std::string(op) + " " + utf8FromPath(path) + ": " + ec.message());
}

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

#ifdef _WIN32

// The folder gets the user's default ACL.
Result<void> makeDir(const fs::path& dir) {
  std::error_code ec;
  if (fs::create_directory(dir, ec) || fs::is_directory(dir)) return {};
  if (!ec) ec = std::make_error_code(std::errc::not_a_directory);
  return fail(fileError("mkdir", dir, ec));
}

Result<void> writeFile(const fs::path& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return fail(fileError("open", path, std::error_code(static_cast<int>(GetLastError()), std::system_category())));
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  out.close();
  if (!out) return fail(fileError("write", path, std::error_code(static_cast<int>(GetLastError()), std::system_category())));
  return {};
}

#else

std::error_code lastError() { return std::error_code(errno, std::generic_category()); }

Result<void> makeDir(const fs::path& dir) {
  if (::mkdir(dir.c_str(), 0700) == 0) return {};
  const std::error_code ec = lastError();
  struct stat st;
  if (ec == std::errc::file_exists && ::stat(dir.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return {};  // an existing folder is reused unchanged
    return fail(fileError("mkdir", dir, std::make_error_code(std::errc::not_a_directory)));
  }
  return fail(fileError("mkdir", dir, ec));
}

// One write of the whole content; the file ends up 0600 even when it existed.
Result<void> writeFile(const fs::path& path, const std::string& content) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return fail(fileError("open", path, lastError()));
  Result<void> result;
  if (::fchmod(fd, 0600) != 0) result = fail(fileError("chmod", path, lastError()));
  for (std::size_t done = 0; result && done < content.size();) {
    const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) result = fail(fileError("write", path, lastError()));
    else done += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0 && result) result = fail(fileError("close", path, lastError()));
  return result;
}

#endif

// Creates `dir` and any missing folder above it, each owner-only.
Result<void> makeDirs(const fs::path& dir) {
  fs::path partial;
  for (const auto& part : dir) {
    partial /= part;
    if (partial == partial.root_path() || part == "." || part == "..") continue;
    if (auto r = makeDir(partial); !r) return r;
  }
  return {};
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

Result<std::string> writeWalletFiles(const std::string& dirName, const std::vector<std::string>& privLines,
                                     const std::vector<std::string>& addrLines,
                                     const std::vector<std::string>& bothLines) {
  return writeWalletFilesIn(exeDir(), dirName, privLines, addrLines, bothLines);
}

Result<std::string> writeWalletFilesIn(const std::string& baseDir, const std::string& dirName,
                                       const std::vector<std::string>& privLines,
                                       const std::vector<std::string>& addrLines,
                                       const std::vector<std::string>& bothLines) {
  // "." joined with a name is the bare name, as the done line shows it.
  const fs::path dir = baseDir == "." ? pathFromUtf8(dirName) : pathFromUtf8(baseDir) / pathFromUtf8(dirName);
  if (auto r = makeDirs(dir); !r) return fail(r.error());
  const std::pair<const char8_t*, const std::vector<std::string>*> files[] = {
      {u8"私钥.txt", &privLines}, {u8"地址.txt", &addrLines}, {u8"地址+私钥.txt", &bothLines}};
  for (const auto& [name, lines] : files) {
    // One buffer per file, released before the next is built.
    if (auto r = writeFile(dir / name, joinLines(*lines)); !r) return fail(r.error());
  }
  return utf8FromPath(dir);
}

}  // namespace velkor
