// The three wallet files of a generation run, in a folder beside the executable.
#pragma once

#include <string>
#include <vector>

#include "core/error.h"

namespace velkor {

// The directory that holds the running executable, or "." when unknown.
std::string exeDir();

// Writes "私钥.txt", "地址.txt" and "地址+私钥.txt" (each list joined by "\n",
// no final line feed) into exeDir()/dirName and returns that folder path. The
// folder and missing parents are created owner-only (0700), the files 0600.
Result<std::string> writeWalletFiles(const std::string& dirName, const std::vector<std::string>& privLines,
                                     const std::vector<std::string>& addrLines,
                                     const std::vector<std::string>& bothLines);

// The same with `baseDir` in place of exeDir() (tests and benchmarks).
Result<std::string> writeWalletFilesIn(const std::string& baseDir, const std::string& dirName,
                                       const std::vector<std::string>& privLines,
                                       const std::vector<std::string>& addrLines,
                                       const std::vector<std::string>& bothLines);

}  // namespace velkor
