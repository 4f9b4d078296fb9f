#include "batch/durable_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <utility>

#include "wallet/owner_only_fs.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace velkor {
namespace fs = std::filesystem;
namespace {

std::error_code lastErrno() { return std::error_code(errno, std::generic_category()); }

#ifdef _WIN32

// Wide-character open, so Chinese names are the names the user sees.
int openNew(const fs::path& path) {
  return _wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
}
long long writeSome(int fd, const char* data, std::size_t size) {
  return _write(fd, data, static_cast<unsigned>(std::min<std::size_t>(size, std::size_t{1} << 30)));
}
int syncFd(int fd) { return _commit(fd); }
int closeFd(int fd) { return _close(fd); }

// Replaces `to` and returns only once the move is on the disk.
std::error_code renameOver(const fs::path& from, const fs::path& to) {
  if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return {};
  return std::error_code(static_cast<int>(GetLastError()), std::system_category());
}

#else

int openNew(const fs::path& path) { return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666); }
long long writeSome(int fd, const char* data, std::size_t size) { return ::write(fd, data, size); }
int syncFd(int fd) { return ::fsync(fd); }
int closeFd(int fd) { return ::close(fd); }

// rename(2), then a sync of the folder, whose entry is what a rename changes.
// That sync is best effort: some file systems refuse to sync a folder, and
// the new file is in place either way.
std::error_code renameOver(const fs::path& from, const fs::path& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return lastErrno();
  const fs::path folder = to.has_parent_path() ? to.parent_path() : fs::path(".");
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
  return {};
}

#endif

}  // namespace

Result<std::optional<NewFile>> NewFile::create(const fs::path& path) {
  const int fd = openNew(path);
  if (fd >= 0) return std::optional<NewFile>(NewFile(path, fd));
  if (errno == EEXIST) return std::optional<NewFile>();
  return fail(fileSystemError("open", path, lastErrno()));
}

NewFile::NewFile(NewFile&& other) noexcept : path_(std::move(other.path_)), fd_(std::exchange(other.fd_, -1)) {}

NewFile& NewFile::operator=(NewFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) closeFd(fd_);
    path_ = std::move(other.path_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

NewFile::~NewFile() {
  if (fd_ >= 0) closeFd(fd_);
}

Result<> NewFile::write(std::string_view bytes) {
  if (fd_ < 0) return fail(fileSystemError("write", path_, std::make_error_code(std::errc::bad_file_descriptor)));
  while (!bytes.empty()) {
    const long long n = writeSome(fd_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(fileSystemError("write", path_, lastErrno()));
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

Result<> NewFile::sync() {
  if (fd_ < 0 || syncFd(fd_) != 0) {
    return fail(fileSystemError("fsync", path_, fd_ < 0 ? std::make_error_code(std::errc::bad_file_descriptor) : lastErrno()));
  }
  return {};
}

Result<> NewFile::close() {
  if (fd_ < 0) return {};
  const int rc = closeFd(std::exchange(fd_, -1));
  if (rc != 0) return fail(fileSystemError("close", path_, lastErrno()));
  return {};
}

Result<> replaceFile(const fs::path& path, std::string_view content) {
  fs::path temp = path;
  temp += ".tmp";
  auto created = NewFile::create(temp);
  if (!created) return fail(created.error());
  if (!*created) return fail(fileSystemError("open", temp, std::make_error_code(std::errc::file_exists)));
  NewFile& file = **created;
  Result<> done = file.write(content);
  if (done) done = file.sync();
  if (auto closed = file.close(); done && !closed) done = closed;
  if (done) {
    if (const std::error_code ec = renameOver(temp, path)) done = fail(fileSystemError("rename", temp, ec));
  }
  if (!done) {
    std::error_code ignored;
    fs::remove(temp, ignored);
  }
  return done;
}

Result<bool> writeNewFile(const fs::path& path, std::string_view content) {
  auto reserved = NewFile::create(path);
  if (!reserved) return fail(reserved.error());
  if (!*reserved) return false;
  if (auto closed = (*reserved)->close(); !closed) return fail(closed.error());
  if (auto written = replaceFile(path, content); !written) {
    std::error_code ignored;
    fs::remove(path, ignored);  // the empty file that held the name
    return fail(written.error());
  }
  return true;
}

}  // namespace velkor
