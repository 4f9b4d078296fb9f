#include "support/peer_process.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <thread>

namespace velkor::testing {
namespace {

bool accepts(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  ::close(fd);
  return ok;
}

}  // namespace

int freePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

PeerProcess::PeerProcess(std::vector<std::string> argv, int port, std::chrono::milliseconds startTimeout)
    : port_(port) {
  pid_ = ::fork();
  if (pid_ == 0) {
    ::setpgid(0, 0);
    if (::chdir(VELKOR_TEST_PEERS_DIR) != 0) _exit(127);
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    _exit(127);
  }
  ::setpgid(pid_, pid_);
  const auto until = std::chrono::steady_clock::now() + startTimeout;
  while (!accepts(port_)) {
    int status;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      throw std::runtime_error("test peer exited before listening: " + argv[0]);
    }
    if (std::chrono::steady_clock::now() > until) throw std::runtime_error("test peer did not start: " + argv[0]);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

PeerProcess::~PeerProcess() {
  if (pid_ <= 0) return;
  ::kill(-pid_, SIGTERM);
  for (int i = 0; i < 40; ++i) {
    int status;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  ::kill(-pid_, SIGKILL);
  int status;
  ::waitpid(pid_, &status, 0);
}

std::string PeerProcess::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<std::string> PeerProcess::node(const std::string& script, int port, std::vector<std::string> args) {
  std::vector<std::string> argv{"node", script, std::to_string(port)};
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

std::vector<std::string> PeerProcess::anvil(int port, std::vector<std::string> args) {
  std::vector<std::string> argv{std::string(VELKOR_TEST_PEERS_DIR) + "/node_modules/.bin/anvil",
                                "--host", "127.0.0.1", "--port", std::to_string(port), "--silent"};
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

}  // namespace velkor::testing
