// The recipient-file chooser in the real window takes regular files only: a
// FIFO or a device typed into its location bar leaves it open (reading either
// would wait or never end); a regular file closes it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "window_harness.h"

namespace velkor::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int chooseX = 726, chooseY = 546;  // "选择TXT" at scale 1
const std::string title = "'选择接收地址 TXT 文件'";

class FileChoice : public WindowTest {
 protected:
  bool dialogOpen() { return sh("xdotool search --onlyvisible --name " + title + " >/dev/null") == 0; }
  // Types `path` into the dialog's location bar and presses Return.
  void choose(const std::string& path) {
    xdotool("key --delay 100 ctrl+l ctrl+a");
    xdotool("type --delay 30 '" + path + "'");
    xdotool("sleep 0.3 key Return sleep 0.7");
  }
};

TEST_F(FileChoice, PipesAndDevicesAreRefusedARegularFileIsTaken) {
  const fs::path fifo = work_ / "pipe.txt";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const fs::path list = work_ / "list.txt";
  std::ofstream(list) << "0x0000000000000000000000000000000000000001\n";

  ASSERT_NO_FATAL_FAILURE(startCopyOfProgram());
  ASSERT_NO_FATAL_FAILURE(waitForWindow());
  xdotool("mousemove " + std::to_string(chooseX) + " " + std::to_string(chooseY) + " sleep 0.2 click 1");
  // Only a mapped window can take the focus.
  ASSERT_NO_FATAL_FAILURE(xdotool("search --sync --onlyvisible --name " + title + " windowfocus --sync %1"));

  for (const std::string& refused : {fifo.string(), std::string("/dev/zero")}) {
    choose(refused);
    EXPECT_TRUE(dialogOpen()) << refused << " was taken";
  }
  choose(list.string());
  bool closed = false;
  for (int i = 0; i < 50 && !(closed = !dialogOpen()); ++i) std::this_thread::sleep_for(100ms);
  EXPECT_TRUE(closed) << "a regular file was refused";

  ASSERT_NO_FATAL_FAILURE(closeAndExpectExitZero());
}

}  // namespace
}  // namespace velkor::testing
