/*
 * Opens a file read-only and maps the whole of it into memory, with one implementation for Windows
 * and one for POSIX systems. On both, the file handle is closed as soon as the mapping exists,
 * because the mapped view stays valid without it. A MappedFile owns its view alone. Moving hands
 * the view over and leaves the source empty. Both the destructor and move assignment unmap through
 * release, which resets the object to empty and so can be called more than once.
 */
#include "app/platform/mapped_file.h"

#include <utility>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

namespace velkor {

#ifdef _WIN32
Result<MappedFile> MappedFile::open(const std::string& path) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return fail("open " + path + ": error " + std::to_string(GetLastError()));
  LARGE_INTEGER size{};
  GetFileSizeEx(file, &size);
  // Size arguments of zero map the whole file at its current length.
  HANDLE mapping = CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
  // The mapping object keeps the file open, so the file handle is no longer needed here.
  CloseHandle(file);
  if (mapping == nullptr) return fail("map " + path + ": error " + std::to_string(GetLastError()));
  void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
  // The view stays valid after the mapping handle is closed; only UnmapViewOfFile in release ends
  // it.
  CloseHandle(mapping);
  if (view == nullptr) return fail("map " + path + ": error " + std::to_string(GetLastError()));
  MappedFile m;
  m.data_ = static_cast<const unsigned char*>(view);
  m.size_ = static_cast<std::size_t>(size.QuadPart);
  return m;
}

void MappedFile::release() {
  if (data_ != nullptr) UnmapViewOfFile(data_);
  data_ = nullptr;
  size_ = 0;
}
#else
Result<MappedFile> MappedFile::open(const std::string& path) {
  // O_CLOEXEC keeps the descriptor from leaking into processes started later.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail("open " + path + ": " + std::strerror(errno));
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    const int err = errno;
    ::close(fd);
    return fail("stat " + path + ": " + std::strerror(err));
  }
  // An empty file is rejected here, since mmap fails for a length of zero.
  if (st.st_size <= 0) {
    ::close(fd);
    return fail("map " + path + ": empty file");
  }
  void* p = mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
  // errno is read before close, which could overwrite it on its own failure.
  const int err = errno;
  ::close(fd);
  if (p == MAP_FAILED) return fail("mmap " + path + ": " + std::strerror(err));
  MappedFile m;
  m.data_ = static_cast<const unsigned char*>(p);
  m.size_ = static_cast<std::size_t>(st.st_size);
  return m;
}

void MappedFile::release() {
  // munmap takes a non-const pointer, and the length must be the one that was mapped.
  if (data_ != nullptr) munmap(const_cast<unsigned char*>(data_), size_);
  data_ = nullptr;
  size_ = 0;
}
#endif

MappedFile::MappedFile(MappedFile&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
  // Without this check, a self-move would unmap the view it then goes on holding.
  if (this != &other) {
    release();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

MappedFile::~MappedFile() { release(); }

}  // namespace velkor
