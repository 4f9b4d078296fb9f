// What the real-window tests share: a virtual X display, the program as a
// child process, xdotool and screen captures through ImageMagick.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "x_connection.h"

namespace velkor::testing {

// Starts argv[0] (looked up in PATH) with stdout and stderr in files; -1 when
// it could not be started.
pid_t spawn(const std::vector<std::string>& argv, const std::filesystem::path& out, const std::filesystem::path& err);
// The exit status (128 + signal for a killed process), or nullopt when the
// process did not end within `limit`.
std::optional<int> waitExit(pid_t pid, std::chrono::milliseconds limit);

// A display number nobody uses at the moment (for a client that must fail).
int unusedDisplay();
std::string readFile(const std::filesystem::path& p);
std::vector<std::string> splitLines(const std::string& s);
int sh(const std::string& command);

// Xvfb on a display it picks itself (-displayfd), so parallel tests never
// race for the same number; -noreset keeps it up between clients.
class VirtualDisplay {
 public:
  VirtualDisplay();
  ~VirtualDisplay();
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;

  bool ready() const { return x_ != nullptr; }
  std::string name() const { return ":" + std::to_string(number_); }
  bool closeWindow(const std::string& title) { return x_->closeWindow(title); }
  std::optional<std::string> clipboardText() { return x_->clipboardText(); }

  // The colour of one pixel, as ImageMagick prints it ("#3F51B5").
  std::string pixelAt(int x, int y) const;
  // The raw RGB bytes of a screen rectangle; empty when the capture failed.
  std::string capture(int x, int y, int width, int height) const;
  // Saves a rectangle of the screen as an image file.
  bool screenshot(const std::filesystem::path& file, int width, int height) const;

 private:
  int number_ = -1;
  pid_t pid_ = -1;
  std::unique_ptr<XConnection> x_;
};

// The program under test, ended with SIGKILL if the test leaves it running.
class ProgramUnderTest {
 public:
  ProgramUnderTest() = default;
  ~ProgramUnderTest();
  ProgramUnderTest(const ProgramUnderTest&) = delete;
  ProgramUnderTest& operator=(const ProgramUnderTest&) = delete;

  // Runs the shell command `command` (which should exec the program, so that
  // the process ended is the program); stdout and stderr go to files in `dir`.
  bool start(const std::string& command, const std::filesystem::path& dir);
  // The exit status once the program has ended within `limit`.
  std::optional<int> exitStatus(std::chrono::milliseconds limit);
  // Sends `signal` to the program: SIGSTOP holds its frame loop up, as a slow
  // frame or a native dialog would, while input goes on; SIGCONT releases it.
  bool signal(int signal);

 private:
  pid_t pid_ = -1;
};

// One virtual display per test program; each test gets the environment the
// program needs under Xvfb and a temporary directory.
class WindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  void SetUp() override;
  void TearDown() override;

  // Runs xdotool with `args`, failing the test when it fails or hangs.
  void xdotool(const std::string& args);
  // Waits for the window and its first drawn frame: input sent before it
  // would be lost.
  void waitForWindow();
  // Copies the program into the test's directory and starts the copy with "/"
  // as working directory, so files can only land beside the executable.
  void startCopyOfProgram();
  // Closes the window as a window manager's close button does; the program
  // must exit with status 0.
  void closeAndExpectExitZero();

  static VirtualDisplay* display_;
  std::filesystem::path work_;
  ProgramUnderTest program_;
};

}  // namespace velkor::testing
