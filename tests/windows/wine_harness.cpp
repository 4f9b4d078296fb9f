#include "wine_harness.h"

#include "panel_window.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <thread>

namespace velkor::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The program's window is 780x760 at scale 1 (Wine's 96 dpi).
constexpr int windowWidth = 780, windowHeight = 760;

void useWinePrefix() {
  setenv("WINEPREFIX", VELKOR_WINE_PREFIX, 1);
  setenv("WINEDEBUG", "-all", 1);
  setenv("WINEDLLOVERRIDES", "mscoree,mshtml=", 1);
}

// Each test's wineserver (and with it Wine's desktop process, tied to the X
// display it started on) ends with the test.
void endWineServer() { sh("wineserver -k 2>/dev/null; wineserver -w"); }

// What a shell command prints on stdout.
std::string output(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[256];
    while (fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
  }
  return out;
}

std::string quoted(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

}  // namespace

std::string windowsPath(const fs::path& p) {
  std::string s = "Z:" + p.string();
  for (char& c : s)
    if (c == '/') c = '\\';
  return s;
}

ConsoleRun runConsoleProgram(const std::string& name, const std::vector<std::string>& args) {
  useWinePrefix();
  char dir[] = "/tmp/velkor-wine-console-XXXXXX";
  if (mkdtemp(dir) == nullptr) return {};
  const fs::path work = dir;
  std::vector<std::string> argv = {"wine", fs::path(VELKOR_WINDOWS_PROGRAMS_DIR) / (name + ".exe")};
  argv.insert(argv.end(), args.begin(), args.end());
  ConsoleRun run;
  const pid_t pid = spawn(argv, work / "stdout.txt", work / "stderr.txt");
  if (pid > 0) {
    run.status = waitExit(pid, 60s).value_or(-1);
    run.out = readFile(work / "stdout.txt");
  }
  endWineServer();
  std::error_code ec;
  fs::remove_all(work, ec);
  return run;
}

void WineWindowTest::SetUp() {
  WindowTest::SetUp();
  if (HasFatalFailure()) return;
  useWinePrefix();
}

void WineWindowTest::TearDown() {
  endWineServer();
  WindowTest::TearDown();
}

void WineWindowTest::startProgram(const fs::path& exe) {
  exe_ = work_ / "velkor.exe";
  fs::copy_file(exe, exe_);
  ASSERT_TRUE(program_.start("cd / && exec wine " + quoted(exe_.string()), work_));
}

// Debian 12's xdotool ends a search on an X error (BadWindow) when a window
// goes away while it looks at it, and Wine opens and closes short-lived
// windows while a program starts: one "search --sync" can give up at once
// with nothing found. So the search is asked again until the time is up.
std::string WineWindowTest::findWindow(const std::string& title, bool onlyVisible) const {
  const std::string search =
      std::string("xdotool search ") + (onlyVisible ? "--onlyvisible " : "") + "--name " + title + " 2>/dev/null";
  for (const auto until = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < until;
       std::this_thread::sleep_for(100ms)) {
    const std::string ids = output(search);
    if (const auto end = ids.find('\n'); end != std::string::npos && end > 0) return ids.substr(0, end);
  }
  return {};
}

void WineWindowTest::waitForProgramWindow() {
  const std::string id = findWindow("'^Velkor$'");
  ASSERT_FALSE(id.empty()) << "no window titled Velkor";
  const std::string geometry = output("xdotool getwindowgeometry --shell " + id);
  const std::regex position("X=(-?[0-9]+)\\s+Y=(-?[0-9]+)");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(geometry, m, position)) << geometry;
  x0_ = std::stoi(m[1]);
  y0_ = std::stoi(m[2]);
  // The first row's EVM generation button, left of its caption.
  constexpr int x = 280, y = 112;
  for (int i = 0; i < 300 && display_->pixelAt(x0_ + x, y0_ + y) != "#3F51B5"; ++i) std::this_thread::sleep_for(100ms);
  ASSERT_EQ(display_->pixelAt(x0_ + x, y0_ + y), "#3F51B5") << "the window was never drawn";
}

void WineWindowTest::click(int x, int y) {
  xdotool("mousemove " + std::to_string(x0_ + x) + " " + std::to_string(y0_ + y) + " sleep 0.2 click 1 sleep 0.1");
}

void WineWindowTest::typeInto(int x, int y, const std::string& text) {
  click(x, y);
  xdotool("type --delay 30 " + quoted(text));
}

void WineWindowTest::rest() {
  xdotool("mousemove " + std::to_string(x0_ + restX) + " " + std::to_string(y0_ + restY) + " sleep 0.2");
}

std::string WineWindowTest::capture(int x, int y, int width, int height) const {
  return display_->capture(x0_ + x, y0_ + y, width, height);
}

void WineWindowTest::screenshot(const std::string& file) const {
  const fs::path shot = fs::path(VELKOR_ARTIFACTS_DIR) / file;
  EXPECT_EQ(sh("import -display " + display_->name() + " -window root -crop " + std::to_string(windowWidth) + "x" +
               std::to_string(windowHeight) + "+" + std::to_string(x0_) + "+" + std::to_string(y0_) + " +repage " +
               quoted(shot.string())),
            0);
}

}  // namespace velkor::testing
