// The batch send end to end in the real window: velkor_e2e is the program
// built with its EVM endpoint on a fixed loopback port, where these tests start
// anvil. A key and an amount are typed, the recipient file is chosen through
// the GTK dialog, and Send pays every recipient, as the node's ledger shows;
// Stop in the middle of a long run leaves the later recipients unpaid. The
// screenshots stay in the build directory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "net/json_rpc.h"
#include "send/amount.h"
#include "senders/evm/evm_quantity.h"
#include "support/peer_process.h"
#include "wallet/key_check.h"
#include "window_harness.h"

namespace velkor::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;

constexpr const char* senderKey = "8f2a55949038a9610f50fb23b5883af3b4ecb3c3bb792cbcefbd1542c692be63";
constexpr const char* amountText = "0.001";
const BigInt amountWei("1000000000000000");

// Centres of the send panel's widgets at scale 1 (the window sits at 0,0), and
// the Send button's rectangle.
constexpr int keyX = 390, keyY = 503;
constexpr int amountX = 203, amountY = 582;
constexpr int chooseX = 726, chooseY = 542;
constexpr int stopX = 724, stopY = 623;
constexpr int sendX = 16, sendY = 603, sendW = 660, sendH = 40;
// Where the pointer rests when it must not hover over a button: the log.
constexpr int restX = 390, restY = 700;

bool listening(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  ::close(fd);
  return ok;
}

// anvil on the port compiled into velkor_e2e. Tests of other programs may
// run at the same time, so the port is held under a file lock for the node's
// life, and a port that something else already serves fails the test.
class FixedPortAnvil {
 public:
  FixedPortAnvil() {
    const std::string lock = "/tmp/velkor-e2e-evm-" + std::to_string(VELKOR_E2E_EVM_PORT) + ".lock";
    lockFd_ = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    bool locked = false;
    for (int i = 0; i < 1200 && lockFd_ >= 0 && !(locked = ::flock(lockFd_, LOCK_EX | LOCK_NB) == 0); ++i)
      std::this_thread::sleep_for(100ms);
    if (!locked) throw std::runtime_error("could not lock " + lock);
    if (listening(VELKOR_E2E_EVM_PORT)) throw std::runtime_error("port " + std::to_string(VELKOR_E2E_EVM_PORT) + " is taken");
    process_ = std::make_unique<PeerProcess>(PeerProcess::anvil(VELKOR_E2E_EVM_PORT), VELKOR_E2E_EVM_PORT);
    client_ = std::move(JsonRpcClient::open(process_->url()).value());
  }
  ~FixedPortAnvil() {
    process_.reset();
    if (lockFd_ >= 0) ::close(lockFd_);
  }

  json rpc(const std::string& method, json params) {
    auto r = client_->call(Context::background(), method, params);
    if (!r) throw std::runtime_error(method + ": " + r.error().message());
    return *r;
  }
  BigInt balance(const std::string& address) {
    return parseEvmQuantity(rpc("eth_getBalance", json::array({address, "latest"}))).value();
  }
  std::uint64_t nonce(const std::string& address) {
    return parseEvmQuantityUint64(rpc("eth_getTransactionCount", json::array({address, "latest"}))).value();
  }

 private:
  int lockFd_ = -1;
  std::unique_ptr<PeerProcess> process_;
  std::unique_ptr<JsonRpcClient> client_;
};

// Distinct plain addresses, far from the precompiles.
std::vector<std::string> recipients(int count) {
  std::vector<std::string> out;
  for (int i = 1; i <= count; ++i) {
    char buf[43];
    std::snprintf(buf, sizeof buf, "0x%08x%032x", 0xe2e0e2e0u, static_cast<unsigned>(i));
    out.emplace_back(buf);
  }
  return out;
}

template <class Done>
bool poll(std::chrono::milliseconds limit, Done done) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

class SendWindow : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    if (HasFatalFailure()) return;
    sender_ = addressFromEvmPriv(senderKey).value();
    node_ = std::make_unique<FixedPortAnvil>();
    node_->rpc("anvil_setBalance", json::array({sender_, "0x8ac7230489e80000"}));  // 10 ETH
  }
  void TearDown() override {
    node_.reset();
    WindowTest::TearDown();
  }

  // The recipient file, written in the temporary directory under a name with
  // a space. (xdotool types non-ASCII characters by remapping a key, which
  // drops characters now and then on a busy machine.)
  fs::path writeRecipients(const std::vector<std::string>& addresses) {
    const fs::path file = work_ / "recipient list.txt";
    std::ofstream out(file, std::ios::binary);
    for (const std::string& a : addresses) out << a << "\n";
    return file;
  }

  // Starts the program and fills the panel: key, amount and, through the
  // file dialog, the recipient file.
  void fillPanel(const fs::path& file) {
    ASSERT_TRUE(program_.start(std::string("exec ") + VELKOR_E2E_APP_PATH, work_));
    ASSERT_NO_FATAL_FAILURE(waitForWindow());
    ASSERT_NO_FATAL_FAILURE(typeInto(keyX, keyY, senderKey));
    ASSERT_NO_FATAL_FAILURE(typeInto(amountX, amountY, amountText));
    ASSERT_NO_FATAL_FAILURE(click(chooseX, chooseY));
    const std::string title = "'选择接收地址 TXT 文件'";
    // Only a mapped window can take the focus.
    ASSERT_NO_FATAL_FAILURE(xdotool("search --sync --onlyvisible --name " + title + " windowfocus --sync %1"));
    // A missing file is refused: the dialog stays open.
    xdotool("key --delay 100 ctrl+l");
    xdotool("type --delay 30 '" + (work_ / "missing.txt").string() + "'");
    xdotool("sleep 0.3 key Return sleep 0.5");
    ASSERT_EQ(sh("xdotool search --name " + title + " >/dev/null"), 0) << "a missing file was accepted";
    xdotool("key --delay 100 ctrl+l ctrl+a");
    xdotool("type --delay 30 '" + file.string() + "'");
    xdotool("sleep 0.3 key Return");
    ASSERT_TRUE(poll(10s, [&] { return sh("xdotool search --name " + title + " >/dev/null") != 0; }))
        << "the file dialog did not close";
    ASSERT_NO_FATAL_FAILURE(rest());
  }
  void click(int x, int y) {
    xdotool("mousemove " + std::to_string(x) + " " + std::to_string(y) + " sleep 0.2 click 1 sleep 0.1");
  }
  void typeInto(int x, int y, const std::string& text) {
    click(x, y);
    xdotool("type --delay 20 '" + text + "'");
  }
  void rest() { xdotool("mousemove " + std::to_string(restX) + " " + std::to_string(restY) + " sleep 0.2"); }
  std::string sendButton() const { return display_->capture(sendX, sendY, sendW, sendH); }

  void closeAndCheckExit() {
    ASSERT_TRUE(display_->closeWindow("Velkor"));
    const auto status = program_.exitStatus(10s);
    ASSERT_TRUE(status.has_value()) << "the program did not exit after its window was closed";
    EXPECT_EQ(*status, 0);
    for (const char* f : {"stdout.txt", "stderr.txt"})
      EXPECT_EQ(readFile(work_ / f).find(senderKey), std::string::npos) << "the key leaked to " << f;
  }

  std::string sender_;
  std::unique_ptr<FixedPortAnvil> node_;
};

TEST_F(SendWindow, SendPaysEveryRecipientOfTheChosenFile) {
  const auto to = recipients(5);
  ASSERT_NO_FATAL_FAILURE(fillPanel(writeRecipients(to)));
  const std::string idle = sendButton();  // the caption "发送", not hovered
  ASSERT_FALSE(idle.empty());
  ASSERT_NO_FATAL_FAILURE(click(sendX + sendW / 2, sendY + sendH / 2));
  ASSERT_NO_FATAL_FAILURE(rest());

  const bool paid = poll(30s, [&] {
    for (const std::string& a : to)
      if (node_->balance(a) != amountWei) return false;
    return true;
  });
  // The caption reads "发送" again once the task has written its last line.
  const bool ended = poll(10s, [&] { return sendButton() == idle; });
  std::this_thread::sleep_for(200ms);
  EXPECT_TRUE(display_->screenshot(fs::path(VELKOR_ARTIFACTS_DIR) / "gui_send_window.png", 780, 760));
  ASSERT_TRUE(paid) << "not every recipient was paid " << amountText;
  EXPECT_TRUE(ended) << "the Send button never read 发送 again";
  EXPECT_EQ(node_->nonce(sender_), to.size()) << "one transaction per recipient, no more";
  ASSERT_NO_FATAL_FAILURE(closeAndCheckExit());
}

TEST_F(SendWindow, StopMidRunLeavesTheLaterRecipientsUnpaid) {
  const auto to = recipients(3000);
  ASSERT_NO_FATAL_FAILURE(fillPanel(writeRecipients(to)));
  const std::string idle = sendButton();
  ASSERT_FALSE(idle.empty());
  ASSERT_NO_FATAL_FAILURE(click(sendX + sendW / 2, sendY + sendH / 2));
  ASSERT_TRUE(poll(30s, [&] { return node_->nonce(sender_) >= 3; })) << "the run did not start";
  ASSERT_NO_FATAL_FAILURE(click(stopX, stopY));
  ASSERT_NO_FATAL_FAILURE(rest());
  const bool ended = poll(20s, [&] { return sendButton() == idle; });
  std::this_thread::sleep_for(200ms);
  EXPECT_TRUE(display_->screenshot(fs::path(VELKOR_ARTIFACTS_DIR) / "gui_send_window_stopped.png", 780, 760));
  ASSERT_TRUE(ended) << "the run did not end after Stop";

  const std::uint64_t sent = node_->nonce(sender_);
  ASSERT_LT(sent, to.size()) << "Stop did not stop the run";
  for (std::size_t i = 0; i < sent; ++i) EXPECT_EQ(node_->balance(to[i]), amountWei) << "recipient " << i;
  for (std::size_t i = sent; i < std::min<std::size_t>(sent + 20, to.size()); ++i)
    EXPECT_EQ(node_->balance(to[i]), 0) << "recipient " << i;
  EXPECT_EQ(node_->balance(to.back()), 0);
  ASSERT_NO_FATAL_FAILURE(closeAndCheckExit());
}

}  // namespace
}  // namespace velkor::testing
