/*
 * Test fixtures for the send panel. FixedPortPeer takes an exclusive file lock for its port,
 * refuses a port that already accepts connections, and only then starts the peer; it releases the
 * peer and the lock in reverse order. EvmLedger wraps a JSON-RPC client and turns every failed
 * call into an exception, so tests read balances and nonces as plain values. PanelWindow drives
 * the running program through xdotool. fillPanel types the key and amount, then walks the file
 * dialog, checking that a missing file keeps it open before the real file closes it.
 */
#include "panel_window.h"

#include "net/http_client.h"
#include "senders/evm/evm_quantity.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <stdexcept>

namespace velkor::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Probes by connecting over TCP to loopback: a successful connect means some process already
// listens on the port. The socket is closed either way.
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

}  // namespace

int FixedPortPeer::port() { return VELKOR_E2E_EVM_PORT; }

FixedPortPeer::FixedPortPeer(const std::vector<std::string>& argv) {
  const std::string lock = "/tmp/velkor-e2e-evm-" + std::to_string(port()) + ".lock";
  lockFd_ = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  bool locked = false;
  // Retries a non-blocking exclusive flock every 100 ms, up to 1200 times, which is about two
  // minutes. The assignment inside the condition records the last attempt. If open failed, lockFd_
  // is negative, the loop never runs and locked stays false.
  for (int i = 0; i < 1200 && lockFd_ >= 0 && !(locked = ::flock(lockFd_, LOCK_EX | LOCK_NB) == 0); ++i)
    std::this_thread::sleep_for(100ms);
  if (!locked) throw std::runtime_error("could not lock " + lock);
  // This runs only after the lock is held, so a listener here belongs to something that does not
  // take this lock.
  if (listening(port())) throw std::runtime_error("port " + std::to_string(port()) + " is taken");
  process_ = std::make_unique<PeerProcess>(argv, port());
}

FixedPortPeer::~FixedPortPeer() {
  // The peer is stopped before the descriptor is closed. Closing it drops the flock, and the next
  // waiter may start its own peer on the same port.
  process_.reset();
  if (lockFd_ >= 0) ::close(lockFd_);
}

EvmLedger::EvmLedger(const std::string& url) : client_(std::move(JsonRpcClient::open(url).value())) {}

nlohmann::json EvmLedger::rpc(const std::string& method, nlohmann::json params) {
  auto r = client_->call(Context::background(), method, params);
  // A failed call throws with the method name in front of the client's message.
  if (!r) throw std::runtime_error(method + ": " + r.error().message());
  return *r;
}

BigInt EvmLedger::balance(const std::string& address) {
  return parseEvmQuantity(rpc("eth_getBalance", nlohmann::json::array({address, "latest"}))).value();
}

std::uint64_t EvmLedger::nonce(const std::string& address, const std::string& block) {
  return parseEvmQuantityUint64(rpc("eth_getTransactionCount", nlohmann::json::array({address, block}))).value();
}

nlohmann::json requestsSeenBy(const std::string& peerUrl) {
  HttpClient http;
  auto r = http.send(Context::background(), {.method = "GET", .url = peerUrl + "/__requests"});
  if (!r) throw std::runtime_error("fault peer: " + r.error().message());
  return nlohmann::json::parse(r->body);
}

std::vector<std::string> recipients(int count) {
  std::vector<std::string> out;
  for (int i = 1; i <= count; ++i) {
    char buf[43];
    // The address is 0x, eight hex digits of a fixed prefix, then the index zero-padded to 32 hex
    // digits: 42 characters plus the terminator, hence buf[43]. For i = 1 it ends in 31 zeros and
    // a 1, so each index gives a distinct address.
    std::snprintf(buf, sizeof buf, "0x%08x%032x", 0xe2e0e2e0u, static_cast<unsigned>(i));
    out.emplace_back(buf);
  }
  return out;
}

fs::path PanelWindow::writeRecipients(const std::vector<std::string>& addresses) {
  const fs::path file = work_ / "recipient list.txt";
  std::ofstream out(file, std::ios::binary);
  for (const std::string& a : addresses) out << a << "\n";
  return file;
}

void PanelWindow::fillPanel(const fs::path& file) {
  const fs::path app = work_ / "velkor_e2e";
  // The copy fails if the target already exists; each test gets a fresh work_.
  fs::copy_file(VELKOR_E2E_APP_PATH, app);
  ASSERT_TRUE(program_.start("cd / && exec " + app.string(), work_));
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
  // sh returns 0 while a window with the dialog's title still exists, so 0 means the dialog stayed
  // open after Return.
  ASSERT_EQ(sh("xdotool search --name " + title + " >/dev/null"), 0) << "a missing file was accepted";
  // ctrl+a selects the path typed earlier in the location field, so the new path replaces it
  // instead of being appended.
  xdotool("key --delay 100 ctrl+l ctrl+a");
  xdotool("type --delay 30 '" + file.string() + "'");
  xdotool("sleep 0.3 key Return");
  ASSERT_TRUE(poll(10s, [&] { return sh("xdotool search --name " + title + " >/dev/null") != 0; }))
      << "the file dialog did not close";
  ASSERT_NO_FATAL_FAILURE(rest());
}

void PanelWindow::click(int x, int y) {
  xdotool("mousemove " + std::to_string(x) + " " + std::to_string(y) + " sleep 0.2 click 1 sleep 0.1");
}

void PanelWindow::typeInto(int x, int y, const std::string& text) {
  click(x, y);
  // The text is wrapped in single quotes for the shell, so it must not itself contain a single
  // quote.
  xdotool("type --delay 20 '" + text + "'");
}

void PanelWindow::replaceText(int x, int y, const std::string& text) {
  click(x, y);
  xdotool("key --delay 100 ctrl+a");
  xdotool("type --delay 20 '" + text + "'");
}

std::string PanelWindow::copyLog() {
  // Clicking the rest point, which lies in the log, gives the output panel focus before the copy.
  click(restX, restY);
  xdotool("key --delay 100 ctrl+a ctrl+c sleep 0.3");
  auto text = display_->clipboardText();
  EXPECT_TRUE(text.has_value()) << "nothing came from the clipboard";
  // An empty clipboard records a non-fatal failure and yields an empty string, so the caller's own
  // checks still run.
  return text.value_or("");
}

void PanelWindow::rest() { xdotool("mousemove " + std::to_string(restX) + " " + std::to_string(restY) + " sleep 0.2"); }

void PanelWindow::screenshot(const std::string& name) const {
  EXPECT_TRUE(display_->screenshot(fs::path(VELKOR_ARTIFACTS_DIR) / name, 780, 760));
}

void PanelWindow::closeAndCheckExit(std::chrono::milliseconds limit) {
  ASSERT_TRUE(display_->closeWindow("Velkor"));
  // exitStatus clears the stored pid once the process is reaped, so the harness will not kill it
  // later.
  const auto status = program_.exitStatus(limit);
  ASSERT_TRUE(status.has_value()) << "the program did not exit after its window was closed";
  EXPECT_EQ(*status, 0);
  for (const char* f : {"stdout.txt", "stderr.txt"})
    EXPECT_EQ(readFile(work_ / f).find(senderKey), std::string::npos) << "the key leaked to " << f;
}

}  // namespace velkor::testing
