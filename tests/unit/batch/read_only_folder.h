// A fresh folder whose entries can be read but that takes no new file, as a
// folder on a read-only share does. Root ignores permission bits, so for root
// the folder is made immutable instead; where neither works, the test skips.
#pragma once

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace velkor::testing {

class ReadOnlyFolder {
 public:
  // The folder holds `fileName` with `content` before it is closed to writes.
  ReadOnlyFolder(const std::string& fileName, const std::string& content) {
    std::string pattern = (std::filesystem::temp_directory_path() / "velkor-readonly-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    dir_ = pattern;
    file_ = (dir_ / fileName).string();
    std::ofstream(file_, std::ios::binary) << content;
    closed_ = ::geteuid() == 0 ? setImmutable(true) : ::chmod(dir_.c_str(), 0555) == 0;
  }
  ~ReadOnlyFolder() {
    if (::geteuid() == 0) setImmutable(false);
    ::chmod(dir_.c_str(), 0755);
    std::filesystem::remove_all(dir_);
  }
  ReadOnlyFolder(const ReadOnlyFolder&) = delete;
  ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

  // False when the folder could not be closed to writes here.
  bool closed() const { return closed_; }
  const std::string& file() const { return file_; }
  const std::filesystem::path& dir() const { return dir_; }

 private:
  bool setImmutable(bool on) {
    const int fd = ::open(dir_.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return false;
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    ok = ok && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return ok;
  }

  std::filesystem::path dir_;
  std::string file_;
  bool closed_ = false;
};

}  // namespace velkor::testing
