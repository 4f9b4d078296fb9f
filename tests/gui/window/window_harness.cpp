/*
 * Process and display plumbing for the window tests. spawn runs a command with stdout and stderr
 * sent to files, waitExit polls for its end, and ProgramUnderTest keeps one such child and kills
 * it if a test leaves it running. VirtualDisplay starts Xvfb, learns its display number through a
 * pipe, and reads pixels and screenshots through ImageMagick's import. WindowTest shares one
 * display across a suite, points each test's children at it through the environment, and gives
 * each test a fresh temporary directory.
 */
#include "window_harness.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace velkor::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

pid_t spawnWith(const std::vector<std::string>& argv, posix_spawn_file_actions_t& actions) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  // posix_spawnp searches PATH for args[0]. The const_cast only satisfies its char* array, and the
  // strings in argv must outlive the call. Any nonzero result becomes -1.
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  return rc == 0 ? pid : -1;
}

// What a shell command prints on stdout.
std::string output(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[4096];
    // Reads until EOF, so the command has finished before pclose; if popen fails the result is
    // empty.
    for (std::size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    pclose(p);
  }
  return out;
}

std::string crop(int x, int y, int width, int height) {
  // Builds the geometry import expects, WxH+X+Y: crop(16, 607, 660, 40) gives 660x40+16+607.
  return std::to_string(width) + "x" + std::to_string(height) + "+" + std::to_string(x) + "+" + std::to_string(y);
}

}  // namespace

pid_t spawn(const std::vector<std::string>& argv, const fs::path& out, const fs::path& err) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const pid_t pid = spawnWith(argv, actions);
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

std::optional<int> waitExit(pid_t pid, std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < until) {
    int status = 0;
    // Returns the exit code for a normal exit, otherwise 128 plus the signal number, so SIGKILL
    // gives 137. On timeout it returns nullopt and the child is left unreaped.
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::this_thread::sleep_for(20ms);
  }
  return std::nullopt;
}

int unusedDisplay() {
  // A display number counts as free when neither its socket nor its lock file exists; -1 means
  // none was free from 90 to 199.
  for (int d = 90; d < 200; ++d)
    if (!fs::exists("/tmp/.X11-unix/X" + std::to_string(d)) && !fs::exists("/tmp/.X" + std::to_string(d) + "-lock"))
      return d;
  return -1;
}

std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::vector<std::string> splitLines(const std::string& s) {
  std::vector<std::string> out;
  std::stringstream in(s);
  // getline drops a final empty segment, so a\nb and a\nb\n both give two lines.
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// Returns the raw wait status, so only 0 can be read as success.
int sh(const std::string& command) { return std::system(command.c_str()); }

VirtualDisplay::VirtualDisplay() {
  int fds[2];
  // Close-on-exec keeps both pipe ends out of the child; only the dup2 to fd 3 survives the exec.
  if (pipe2(fds, O_CLOEXEC) != 0) return;
  const fs::path log = fs::temp_directory_path() / ("xvfb-" + std::to_string(getpid()) + ".log");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 3);  // dup2 clears close-on-exec
  pid_ = spawnWith({"Xvfb", "-displayfd", "3", "-screen", "0", "1024x800x24", "-nolisten", "tcp", "-noreset"},
                   actions);
  posix_spawn_file_actions_destroy(&actions);
  // The parent drops its write end, so the read sees EOF if Xvfb exits before writing.
  close(fds[1]);
  // The server writes its display number once it accepts clients.
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  // Reads one byte at a time up to the newline, waiting at most 10 s for each byte.
  for (char c; number.find('\n') == std::string::npos && poll(&p, 1, 10000) == 1 && read(fds[0], &c, 1) == 1;)
    number += c;
  close(fds[0]);
  // Without a complete line, number_ and x_ stay unset.
  if (number.find('\n') == std::string::npos) return;
  number_ = std::atoi(number.c_str());
  x_ = XConnection::open(name());
}

VirtualDisplay::~VirtualDisplay() {
  x_.reset();
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    // Sends SIGTERM first, then SIGKILL if the server has not exited within 5 s.
    if (!waitExit(pid_, 5s)) {
      kill(pid_, SIGKILL);
      waitExit(pid_, 5s);
    }
  }
}

std::string VirtualDisplay::pixelAt(int x, int y) const {
  const std::string out =
      output("import -display " + name() + " -window root -crop " + crop(x, y, 1, 1) + " -depth 8 txt:- 2>/dev/null");
  const auto hash = out.rfind('#');
  // The txt output ends with the pixel as #RRGGBB, so the code takes the last # and the six digits
  // after it.
  return hash == std::string::npos ? "" : out.substr(hash, 7);
}

std::string VirtualDisplay::capture(int x, int y, int width, int height) const {
  // The result is raw 8-bit RGB, three bytes per pixel, row by row; a width×1 capture is 3×width
  // bytes.
  return output("import -display " + name() + " -window root -crop " + crop(x, y, width, height) +
                " -depth 8 rgb:- 2>/dev/null");
}

bool VirtualDisplay::screenshot(const fs::path& file, int width, int height) const {
  return sh("import -display " + name() + " -window root -crop " + crop(0, 0, width, height) + " '" +
            file.string() + "'") == 0;
}

ProgramUnderTest::~ProgramUnderTest() {
  if (pid_ > 0) {  // still running: the test failed before closing it
    kill(pid_, SIGKILL);
    waitExit(pid_, 5s);
  }
}

bool ProgramUnderTest::start(const std::string& command, const fs::path& dir) {
  pid_ = spawn({"sh", "-c", command}, dir / "stdout.txt", dir / "stderr.txt");
  return pid_ > 0;
}

std::optional<int> ProgramUnderTest::exitStatus(std::chrono::milliseconds limit) {
  const auto status = waitExit(pid_, limit);
  // Clearing pid_ after reaping keeps the destructor and signal from acting on a pid the system
  // may reuse.
  if (status) pid_ = -1;
  return status;
}

bool ProgramUnderTest::signal(int signal) { return pid_ > 0 && kill(pid_, signal) == 0; }

VirtualDisplay* WindowTest::display_ = nullptr;

// One Xvfb serves every test of the suite through this static pointer.
void WindowTest::SetUpTestSuite() { display_ = new VirtualDisplay(); }

void WindowTest::TearDownTestSuite() {
  delete display_;
  display_ = nullptr;
}

void WindowTest::SetUp() {
  ASSERT_TRUE(display_->ready()) << "Xvfb did not start";
  // Children inherit these variables through environ in spawnWith.
  setenv("DISPLAY", display_->name().c_str(), 1);
  setenv("GSETTINGS_BACKEND", "memory", 1);  // no D-Bus session bus under Xvfb
  setenv("NO_AT_BRIDGE", "1", 1);
  char dir[] = "/tmp/velkor-window-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  work_ = dir;
}

void WindowTest::TearDown() {
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of TearDown.
  fs::remove_all(work_, ec);
}

void WindowTest::xdotool(const std::string& args) {
  // timeout limits each xdotool call to 20 s. A failed assertion returns only from this function,
  // so callers detect it with ASSERT_NO_FATAL_FAILURE.
  ASSERT_EQ(sh("timeout 20 xdotool " + args), 0) << args;
}

void WindowTest::waitForWindow() {
  xdotool("search --sync --name '^Velkor$' >/dev/null");
  // The first row's EVM generation button, left of its caption.
  constexpr int x = 280, y = 112;
  // The title can exist before the first frame is drawn, so the pixel is polled until it shows the
  // expected colour: up to 100 tries, 100 ms apart.
  for (int i = 0; i < 100 && display_->pixelAt(x, y) != "#3F51B5"; ++i) std::this_thread::sleep_for(100ms);
  ASSERT_EQ(display_->pixelAt(x, y), "#3F51B5") << "the window was never drawn";
}

void WindowTest::startCopyOfProgram() {
  fs::copy_file(VELKOR_APP_PATH, work_ / "velkor");
  // The copy runs from /, so files it writes beside itself land in work_, which TearDown removes.
  ASSERT_TRUE(program_.start("cd / && exec " + (work_ / "velkor").string(), work_));
}

void WindowTest::closeAndExpectExitZero() {
  ASSERT_TRUE(display_->closeWindow("Velkor"));
  const auto status = program_.exitStatus(10s);
  ASSERT_TRUE(status.has_value()) << "the program did not exit after its window was closed";
  EXPECT_EQ(*status, 0);
}

}  // namespace velkor::testing
