// velkor.exe under Wine in a virtual X display: the window opens with its
// Chinese texts (the program exits at once when no font covers them), a count
// typed and the four chain buttons clicked give each chain's three wallet
// files, with their Chinese names, beside the executable, and every line's key
// gives the address beside it; closing the window exits with status 0. The
// screenshot stays in the build directory beside the Linux one.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "wallet_files_check.h"
#include "wine_harness.h"

namespace velkor::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using WineWindow = WineWindowTest;

TEST_F(WineWindow, GeneratesTheFourChainsWalletFilesBesideTheExe) {
  ASSERT_NO_FATAL_FAILURE(startProgram(VELKOR_APP_PATH));
  ASSERT_NO_FATAL_FAILURE(waitForProgramWindow());
  const int count = 7;
  ASSERT_NO_FATAL_FAILURE(typeInto(countEditorX, countEditorY, std::to_string(count)));

  const std::vector<ChainFiles>& chains = chainFiles();
  for (const ChainFiles& c : chains) {
    ASSERT_NO_FATAL_FAILURE(click(c.buttonX, buttonsY));
    const fs::path both = work_ / c.folder / "地址+私钥.txt";
    for (int i = 0; i < 300 && splitLines(readFile(both)).size() < static_cast<std::size_t>(count); ++i)
      std::this_thread::sleep_for(50ms);
  }
  ASSERT_NO_FATAL_FAILURE(rest());
  std::this_thread::sleep_for(500ms);
  screenshot("windows_window.png");

  for (const ChainFiles& c : chains) {
    SCOPED_TRACE(c.folder);
    const fs::path dir = work_ / c.folder;
    ASSERT_TRUE(fs::is_directory(dir));
    expectWalletFiles(dir, c, count);
  }
  ASSERT_NO_FATAL_FAILURE(closeAndExpectExitZero());
}

}  // namespace
}  // namespace velkor::testing
