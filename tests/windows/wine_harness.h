// What the Wine tests share: the prefix the ctest fixture made, the Windows
// programs copied into the test's directory and started with wine inside the
// test program's Xvfb, and the window's place on the screen (Wine puts it
// where Windows would, not at 0,0).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "window_harness.h"

namespace velkor::testing {

// A Windows path for a Linux one: Wine's Z: drive is the root.
std::string windowsPath(const std::filesystem::path& p);

// A console program of the Windows build run to its end under Wine: its exit
// status and stdout.
struct ConsoleRun {
  int status = -1;
  std::string out;
};
ConsoleRun runConsoleProgram(const std::string& name, const std::vector<std::string>& args);

class WineWindowTest : public WindowTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Copies the program into the test's directory as velkor.exe and starts it
  // with "/" as working directory, so files can only land beside it.
  void startProgram(const std::filesystem::path& exe);
  // Waits for the window and its first drawn frame, and takes its place.
  void waitForProgramWindow();
  // The id of the first window whose title matches `title` (xdotool's
  // regular expression, quoted for the shell), waiting up to a minute;
  // empty when none came.
  std::string findWindow(const std::string& title, bool onlyVisible = false) const;
  // Points and clicks, in the window's own coordinates.
  void click(int x, int y);
  void typeInto(int x, int y, const std::string& text);
  void rest();
  // A rectangle of the window as raw RGB bytes.
  std::string capture(int x, int y, int width, int height) const;
  void screenshot(const std::string& file) const;

  std::filesystem::path exe_;
  int x0_ = 0, y0_ = 0;
};

}  // namespace velkor::testing
