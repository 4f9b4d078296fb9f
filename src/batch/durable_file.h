// Files that must survive the program: every write goes straight to the
// operating system (a killed process loses none of it), a sync waits until the
// disk has it, and a whole file is replaced by a rename, never rewritten in
// place. Paths are std::filesystem paths made from UTF-8 (core/utf8_path.h).
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "core/error.h"

namespace velkor {

// A file this object created, open for writing; closed with the object.
class NewFile {
 public:
  // Creates `path` and opens it; nullopt when something of that name is
  // already there (it is left untouched).
  static Result<std::optional<NewFile>> create(const std::filesystem::path& path);

  NewFile(NewFile&& other) noexcept;
  NewFile& operator=(NewFile&& other) noexcept;
  ~NewFile();

  const std::filesystem::path& path() const { return path_; }
  // Hands all of `bytes` to the operating system, after what was written before.
  Result<> write(std::string_view bytes);
  // Returns once everything written so far is on the disk.
  Result<> sync();
  Result<> close();

 private:
  NewFile(std::filesystem::path path, int fd) : path_(std::move(path)), fd_(fd) {}

  std::filesystem::path path_;
  int fd_ = -1;
};

// Makes `path` hold exactly `content`, all at once: the content goes to a new
// file beside it ("<name>.tmp"), which is synced and then renamed over `path`.
// A reader, a crash or a power cut sees either the old file or the new one.
// On failure `path` is as it was and the file beside it is removed.
Result<> replaceFile(const std::filesystem::path& path, std::string_view content);

// Creates `path` holding `content`, all at once as replaceFile does. False,
// with nothing written, when something of that name is already there.
Result<bool> writeNewFile(const std::filesystem::path& path, std::string_view content);

}  // namespace velkor
