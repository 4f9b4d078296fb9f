// What the real-window tests of the send panel share: velkor_e2e, the program
// built with its EVM endpoint on a fixed loopback port, a node on that port
// (held under a file lock, since tests of other programs may run at the same
// time), and the panel filled through xdotool and the GTK file dialog.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "net/json_rpc.h"
#include "send/amount.h"
#include "support/peer_process.h"
#include "window_harness.h"

namespace velkor::testing {

inline constexpr const char* senderKey = "8f2a55949038a9610f50fb23b5883af3b4ecb3c3bb792cbcefbd1542c692be63";
inline constexpr const char* amountText = "0.001";

// Centres of the send panel's widgets at scale 1 (the window sits at 0,0), and
// the rectangles of the Send button and of the output panel.
inline constexpr int chainEvmX = 302, chainSolX = 356, chainY = 432;
inline constexpr int endpointX = 413, endpointY = 474;
inline constexpr int keyX = 390, keyY = 507;
inline constexpr int amountX = 203, amountY = 586;
inline constexpr int chooseX = 726, chooseY = 546;
inline constexpr int stopX = 724, stopY = 627;
inline constexpr int sendX = 16, sendY = 607, sendW = 660, sendH = 40;
inline constexpr int logX = 16, logY = 666, logW = 748, logH = 82;
// Where the pointer rests when it must not hover over a button: the log.
inline constexpr int restX = 390, restY = 700;

// The peer `argv(port)` started on the port compiled into velkor_e2e; a port
// that something else already serves fails the test.
class FixedPortPeer {
 public:
  explicit FixedPortPeer(const std::vector<std::string>& argv);
  ~FixedPortPeer();
  FixedPortPeer(const FixedPortPeer&) = delete;
  FixedPortPeer& operator=(const FixedPortPeer&) = delete;
  static int port();
  std::string url(const std::string& path = "") const { return process_->url(path); }

 private:
  int lockFd_ = -1;
  std::unique_ptr<PeerProcess> process_;
};

// The ledger of an EVM test node, read through its JSON-RPC; a failed read
// throws.
class EvmLedger {
 public:
  explicit EvmLedger(const std::string& url);
  nlohmann::json rpc(const std::string& method, nlohmann::json params);
  BigInt balance(const std::string& address);
  std::uint64_t nonce(const std::string& address, const std::string& block = "latest");

 private:
  std::unique_ptr<JsonRpcClient> client_;
};

// The requests a fault peer (tests/peers/fault_peer.mjs) at `peerUrl` has
// taken since it was last set: {"method", "url", "body"} each.
nlohmann::json requestsSeenBy(const std::string& peerUrl);

// Distinct plain addresses, far from the precompiles.
std::vector<std::string> recipients(int count);

template <class Done>
bool poll(std::chrono::milliseconds limit, Done done) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

class PanelWindow : public WindowTest {
 protected:
  // The recipient file, written in the temporary directory under a name with
  // a space. (xdotool types non-ASCII characters by remapping a key, which
  // drops characters now and then on a busy machine.)
  std::filesystem::path writeRecipients(const std::vector<std::string>& addresses);
  // Starts velkor_e2e (a copy in the temporary directory, so that wallet files
  // land there) and fills the panel: key, amount and, through the file
  // dialog, the recipient file.
  void fillPanel(const std::filesystem::path& file);
  void click(int x, int y);
  void typeInto(int x, int y, const std::string& text);
  // Selects all of the editor's text and types `text` in its place.
  void replaceText(int x, int y, const std::string& text);
  // The whole log as Ctrl+A, Ctrl+C in the output panel copy it.
  std::string copyLog();
  void rest();
  std::string sendButton() const { return display_->capture(sendX, sendY, sendW, sendH); }
  std::string logPanel() const { return display_->capture(logX, logY, logW, logH); }
  void screenshot(const std::string& name) const;
  // Closes the window: exit status 0 within `limit`, and the key in neither
  // output stream.
  void closeAndCheckExit(std::chrono::milliseconds limit = std::chrono::seconds(10));
};

}  // namespace velkor::testing
