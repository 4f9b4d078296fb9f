// The real program in a virtual X display: a count typed and the four chain
// buttons clicked through xdotool give each chain's three wallet files beside
// the executable; closing the window exits with status 0; no display exits
// with status 1 and one time-stamped line. A screenshot stays in the build
// directory.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "wallet/key_check.h"
#include "x_connection.h"

extern char** environ;

namespace velkor::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Starts argv[0] (looked up in PATH) with stdout and stderr in files.
pid_t spawn(const std::vector<std::string>& argv, const fs::path& out, const fs::path& err) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

// The exit status, or nullopt when the process did not end in time.
std::optional<int> waitExit(pid_t pid, std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < until) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::this_thread::sleep_for(20ms);
  }
  return std::nullopt;
}

int freeDisplay() {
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
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

int sh(const std::string& command) { return std::system(command.c_str()); }

class VirtualDisplay {
 public:
  VirtualDisplay() : number_(freeDisplay()) {
    const fs::path log = fs::temp_directory_path() / ("xvfb-" + std::to_string(number_) + ".log");
    // -noreset: the server keeps running when its last client disconnects.
    pid_ = spawn({"Xvfb", name(), "-screen", "0", "1024x800x24", "-nolisten", "tcp", "-noreset"}, log, log);
    for (int i = 0; i < 200 && !x_; ++i) {
      x_ = XConnection::open(name());
      if (!x_) std::this_thread::sleep_for(50ms);
    }
  }
  ~VirtualDisplay() {
    x_.reset();
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitExit(pid_, 5s);
    }
  }
  bool ready() const { return x_ != nullptr; }
  std::string name() const { return ":" + std::to_string(number_); }
  bool closeWindow(const std::string& title) { return x_->closeWindow(title); }

 private:
  int number_;
  pid_t pid_ = -1;
  std::unique_ptr<XConnection> x_;
};

struct ChainFiles {
  const char* folder;
  int buttonX;  // centre of the chain's generation button at scale 1
  std::regex address;
  std::regex key;
  Result<std::string> (*derive)(std::string_view);
};

// The window sits at 0,0 (no window manager); these are the centres of the
// count editor and the generation buttons on the 780x760 screen at scale 1.
constexpr int countEditorX = 200, countEditorY = 54, buttonsY = 98;

// The colour of one pixel of the screen, as ImageMagick prints it ("#3F51B5").
std::string pixelAt(const std::string& display, int x, int y) {
  const std::string cmd = "import -display " + display + " -window root -crop 1x1+" + std::to_string(x) + "+" +
                          std::to_string(y) + " -depth 8 txt:- 2>/dev/null";
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[256];
    while (fgets(buf, sizeof buf, p) != nullptr) out += buf;
    pclose(p);
  }
  const auto hash = out.rfind('#');
  return hash == std::string::npos ? "" : out.substr(hash, 7);
}

class RealWindow : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { display_ = new VirtualDisplay(); }
  static void TearDownTestSuite() {
    delete display_;
    display_ = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(display_->ready()) << "Xvfb did not start";
    setenv("DISPLAY", display_->name().c_str(), 1);
    setenv("GSETTINGS_BACKEND", "memory", 1);
    setenv("NO_AT_BRIDGE", "1", 1);
    char dir[] = "/tmp/velkor-window-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    work_ = dir;
    fs::copy_file(VELKOR_APP_PATH, work_ / "velkor");
  }
  void TearDown() override {
    if (pid_ > 0) {  // still running: the test failed before closing it
      kill(pid_, SIGKILL);
      waitExit(pid_, 5s);
    }
    std::error_code ec;
    fs::remove_all(work_, ec);
  }
  // Runs the copy with "/" as working directory, so files can only land
  // beside the executable.
  void start() {
    const std::string cmd = "cd / && exec " + (work_ / "velkor").string();
    pid_ = spawn({"sh", "-c", cmd}, work_ / "stdout.txt", work_ / "stderr.txt");
    ASSERT_GT(pid_, 0);
  }
  // The program's exit status once it has ended within `limit`.
  std::optional<int> exitStatus(std::chrono::milliseconds limit) {
    const auto status = waitExit(pid_, limit);
    if (status) pid_ = -1;
    return status;
  }
  void xdotool(const std::string& args) { ASSERT_EQ(sh("timeout 20 xdotool " + args), 0) << args; }

  static VirtualDisplay* display_;
  fs::path work_;
  pid_t pid_ = -1;
};

VirtualDisplay* RealWindow::display_ = nullptr;

TEST_F(RealWindow, GeneratesTheFourChainsWalletFilesAndExitsZeroOnClose) {
  start();
  xdotool("search --sync --name '^Velkor$' >/dev/null");
  // Input before the first frame is drawn would be lost: wait for the EVM
  // button's background, left of its caption.
  for (int i = 0; i < 100 && pixelAt(display_->name(), 280, buttonsY + 14) != "#3F51B5"; ++i)
    std::this_thread::sleep_for(100ms);
  ASSERT_EQ(pixelAt(display_->name(), 280, buttonsY + 14), "#3F51B5") << "the window was never drawn";
  const int count = 7;
  xdotool("mousemove " + std::to_string(countEditorX) + " " + std::to_string(countEditorY) + " sleep 0.2 click 1");
  xdotool("sleep 0.2 type --delay 60 " + std::to_string(count));

  const std::vector<ChainFiles> chains = {
      {"EVM", 298, std::regex("0x[0-9a-fA-F]{40}"), std::regex("[0-9A-F]{64}"), addressFromEvmPriv},
      {"SOL", 354, std::regex("[1-9A-HJ-NP-Za-km-z]{32,44}"), std::regex("[1-9A-HJ-NP-Za-km-z]{86,88}"),
       addressFromSolPriv},
      {"SUI", 407, std::regex("0x[0-9a-f]{64}"), std::regex("0x[0-9a-f]{64}"), addressFromSuiPriv},
      {"APTOS", 472, std::regex("0x[0-9a-f]{64}"), std::regex("ed25519-priv-0x[0-9a-f]{64}"), addressFromAptosPriv},
  };
  for (const ChainFiles& c : chains) {
    xdotool("mousemove " + std::to_string(c.buttonX) + " " + std::to_string(buttonsY) + " sleep 0.2 click 1");
    const fs::path both = work_ / c.folder / "地址+私钥.txt";
    for (int i = 0; i < 200 && splitLines(readFile(both)).size() < static_cast<std::size_t>(count); ++i)
      std::this_thread::sleep_for(50ms);
  }
  std::this_thread::sleep_for(300ms);
  const fs::path shot = fs::path(VELKOR_ARTIFACTS_DIR) / "gui_window.png";
  EXPECT_EQ(sh("import -display " + display_->name() + " -window root -crop 780x760+0+0 " + shot.string()), 0);

  for (const ChainFiles& c : chains) {
    SCOPED_TRACE(c.folder);
    const fs::path dir = work_ / c.folder;
    ASSERT_TRUE(fs::is_directory(dir));
    EXPECT_EQ(fs::status(dir).permissions() & fs::perms::all, fs::perms::owner_all);
    const std::string priv = readFile(dir / "私钥.txt"), addr = readFile(dir / "地址.txt"),
                      both = readFile(dir / "地址+私钥.txt");
    for (const char* f : {"私钥.txt", "地址.txt", "地址+私钥.txt"})
      EXPECT_EQ(fs::status(dir / f).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    for (const std::string* s : {&priv, &addr, &both}) {
      ASSERT_FALSE(s->empty());
      EXPECT_NE(s->back(), '\n');
      EXPECT_EQ(s->find('\r'), std::string::npos);
    }
    const auto keys = splitLines(priv), addrs = splitLines(addr), pairs = splitLines(both);
    ASSERT_EQ(keys.size(), static_cast<std::size_t>(count));
    ASSERT_EQ(addrs.size(), keys.size());
    ASSERT_EQ(pairs.size(), keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
      EXPECT_TRUE(std::regex_match(keys[i], c.key)) << "key line " << i;
      EXPECT_TRUE(std::regex_match(addrs[i], c.address)) << addrs[i];
      EXPECT_EQ(pairs[i], addrs[i] + " | " + keys[i]);
      const auto derived = c.derive(keys[i]);
      ASSERT_TRUE(derived.has_value()) << "line " << i;
      EXPECT_EQ(*derived, addrs[i]) << "the key on line " << i << " must give the address beside it";
    }
  }

  ASSERT_TRUE(display_->closeWindow("Velkor"));
  const auto status = exitStatus(10s);
  ASSERT_TRUE(status.has_value()) << "the program did not exit after its window was closed";
  EXPECT_EQ(*status, 0);
  EXPECT_EQ(readFile(work_ / "stderr.txt"), "");
}

TEST(NoWindow, NoDisplayExitsOneWithOneTimeStampedLine) {
  char dir[] = "/tmp/velkor-nowindow-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const fs::path work = dir;
  const std::string cmd = "DISPLAY=:" + std::to_string(freeDisplay()) + " exec " + VELKOR_APP_PATH;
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
