// A read-only memory mapping of a whole file, kept for as long as the object lives.
#pragma once

#include <cstddef>
#include <string>

#include "core/error.h"

namespace velkor {

class MappedFile {
 public:
  static Result<MappedFile> open(const std::string& path);
  MappedFile(MappedFile&& other) noexcept;
  MappedFile& operator=(MappedFile&& other) noexcept;
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  ~MappedFile();

  const unsigned char* data() const { return data_; }
  std::size_t size() const { return size_; }

 private:
  MappedFile() = default;
  void release();
  const unsigned char* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace velkor
