// What the real-window tests of the send panel share: velkor_e2e, the program
// built with its EVM endpoint on a fixed loopback port, a node on that port
// (held under a file lock, since tests of other programs may run at the same
// time), and the panel filled through xdotool and the GTK file dialog.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/peer_process.h"
#include "window_harness.h"

namespace velkor::testing {

inline constexpr const char* senderKey = "8f2a55949038a9610f50fb23b5883af3b4ecb3c3bb792cbcefbd1542c692be63";
inline constexpr const char* amountText = "0.001";

// Centres of the send panel's widgets at scale 1 (the window sits at 0,0), and
// the rectangles of the Send button and of the output panel.
inline constexpr int keyX = 390, keyY = 503;
inline constexpr int amountX = 203, amountY = 582;
inline constexpr int chooseX = 726, chooseY = 542;
inline constexpr int stopX = 724, stopY = 623;
inline constexpr int sendX = 16, sendY = 603, sendW = 660, sendH = 40;
inline constexpr int logX = 16, logY = 662, logW = 748, logH = 86;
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
  void rest();
  std::string sendButton() const { return display_->capture(sendX, sendY, sendW, sendH); }
  std::string logPanel() const { return display_->capture(logX, logY, logW, logH); }
  void screenshot(const std::string& name) const;
  // Closes the window: exit status 0 within `limit`, and the key in neither
  // output stream.
  void closeAndCheckExit(std::chrono::milliseconds limit = std::chrono::seconds(10));
};

}  // namespace velkor::testing
