// Starts a local test peer (a Node script of tests/peers, or a binary such as
// anvil) on 127.0.0.1 and a free port, and stops it with its process group.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace velkor::testing {

// A TCP port on 127.0.0.1 that was free a moment ago.
int freePort();

class PeerProcess {
 public:
  // Runs `argv` (argv[0] looked up in PATH) with tests/peers as working
  // directory and waits until 127.0.0.1:port accepts connections.
  PeerProcess(std::vector<std::string> argv, int port,
              std::chrono::milliseconds startTimeout = std::chrono::seconds(30));
  ~PeerProcess();
  PeerProcess(const PeerProcess&) = delete;
  PeerProcess& operator=(const PeerProcess&) = delete;

  int port() const { return port_; }
  std::string url(const std::string& path = "") const;

  // `node <script> <port> args...`; the script listens on 127.0.0.1:<port>.
  static std::vector<std::string> node(const std::string& script, int port, std::vector<std::string> args = {});
  // anvil from tests/peers/node_modules on 127.0.0.1:<port>.
  static std::vector<std::string> anvil(int port, std::vector<std::string> args = {});

 private:
  int pid_ = -1;
  int port_;
};

}  // namespace velkor::testing
