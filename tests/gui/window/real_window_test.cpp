// The real program in a virtual X display: a count typed and the four chain
// buttons clicked through xdotool give each chain's three wallet files beside
// the executable; closing the window exits with status 0; no display exits
// with status 1 and one time-stamped line. A screenshot stays in the build
// directory.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "wallet_files_check.h"
#include "window_harness.h"

namespace velkor::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using RealWindow = WindowTest;

TEST_F(RealWindow, GeneratesTheFourChainsWalletFilesAndExitsZeroOnClose) {
  ASSERT_NO_FATAL_FAILURE(startCopyOfProgram());
  waitForWindow();
  const int count = 7;
  xdotool("mousemove " + std::to_string(countEditorX) + " " + std::to_string(countEditorY) + " sleep 0.2 click 1");
  xdotool("sleep 0.2 type --delay 60 " + std::to_string(count));

  const std::vector<ChainFiles>& chains = chainFiles();
  for (const ChainFiles& c : chains) {
    xdotool("mousemove " + std::to_string(c.buttonX) + " " + std::to_string(buttonsY) + " sleep 0.2 click 1");
    const fs::path both = work_ / c.folder / "地址+私钥.txt";
    for (int i = 0; i < 200 && splitLines(readFile(both)).size() < static_cast<std::size_t>(count); ++i)
      std::this_thread::sleep_for(50ms);
  }
  std::this_thread::sleep_for(300ms);
  const fs::path shot = fs::path(VELKOR_ARTIFACTS_DIR) / "gui_window.png";
  EXPECT_TRUE(display_->screenshot(shot, 780, 760));

  for (const ChainFiles& c : chains) {
    SCOPED_TRACE(c.folder);
    const fs::path dir = work_ / c.folder;
    ASSERT_TRUE(fs::is_directory(dir));
    EXPECT_EQ(fs::status(dir).permissions() & fs::perms::all, fs::perms::owner_all);
    for (const char* f : {"私钥.txt", "地址.txt", "地址+私钥.txt"})
      EXPECT_EQ(fs::status(dir / f).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    expectWalletFiles(dir, c, count);
  }

  ASSERT_NO_FATAL_FAILURE(closeAndExpectExitZero());
  EXPECT_EQ(readFile(work_ / "stderr.txt"), "");
}

TEST(NoWindow, NoDisplayExitsOneWithOneTimeStampedLine) {
  char dir[] = "/tmp/velkor-nowindow-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const fs::path work = dir;
  const std::string cmd = "DISPLAY=:" + std::to_string(unusedDisplay()) + " exec " + VELKOR_APP_PATH;
  const pid_t pid = spawn({"sh", "-c", cmd}, work / "stdout.txt", work / "stderr.txt");
  ASSERT_GT(pid, 0);
  const auto status = waitExit(pid, 20s);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(*status, 1);
  EXPECT_THAT(readFile(work / "stderr.txt"),
              ::testing::MatchesRegex("[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} [^\n]+\n"));
  fs::remove_all(work);
}

}  // namespace
}  // namespace velkor::testing
