// Folders and files only their owner can open: mode 0700 and 0600 on POSIX,
// on Windows an explicit access-control list that grants the current user
// alone and inherits nothing from the folder above.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "core/error.h"

namespace velkor {

// "<op> <path>: <reason>", the form of every file-system error of the wallet files.
Error fileSystemError(std::string_view op, const std::filesystem::path& path, std::error_code ec);

// Creates the folder `dir` owner-only. True when it was created, false when a
// folder of that name was there already (it is left as it is); anything else
// in the way is an error.
Result<bool> createOwnerOnlyDir(const std::filesystem::path& dir);

// createOwnerOnlyDir for `dir` and each missing folder above it.
Result<void> createOwnerOnlyDirs(const std::filesystem::path& dir);

// Writes `content` as the whole file `path`, owner-only even when the file
// existed, and flushes it to the disk. On POSIX a symbolic link at `path` is
// refused. On failure no partly written file is left behind.
Result<void> writeOwnerOnlyFile(const std::filesystem::path& path, std::string_view content);

}  // namespace velkor
