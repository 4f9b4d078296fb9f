// The three wallet files of a generation run, in a folder beside the executable.
#pragma once

#include <string>
#include <vector>

#include "core/error.h"

namespace velkor {

// The directory that holds the running executable, or "." when unknown.
std::string exeDir();

// Where a run's set went, and where the set it found there went.
struct WalletFilesPlace {
  std::string folder;
  std::string earlierSet;  // the sub-folder the previous set was moved into; empty when there was none
};

// Writes "私钥.txt", "地址.txt" and "地址+私钥.txt" (each list joined by "\n",
// no final line feed) into exeDir()/dirName. The folder and missing parents are
// created owner-only, the files too. Nothing is ever destroyed: the three are
// written under temporary names first; only when all three are complete is a
// set already in the folder moved into a new sub-folder named by the local
// date and time, and the new files renamed into place. Any failure leaves the
// folder as it was found.
Result<WalletFilesPlace> writeWalletFiles(const std::string& dirName, const std::vector<std::string>& privLines,
                                          const std::vector<std::string>& addrLines,
                                          const std::vector<std::string>& bothLines);

// The same with `baseDir` in place of exeDir() (tests and benchmarks).
Result<WalletFilesPlace> writeWalletFilesIn(const std::string& baseDir, const std::string& dirName,
                                            const std::vector<std::string>& privLines,
                                            const std::vector<std::string>& addrLines,
                                            const std::vector<std::string>& bothLines);

// Waits for a set being written to be complete and keeps any later write from
// starting. For the process's last moments: call it just before exiting.
void holdWalletFileWritesForExit();

}  // namespace velkor
