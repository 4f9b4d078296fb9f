// A loopback HTTP/1.1 server for fuzzing how the senders read node replies.
//
// One fuzz input is a script of replies separated by a line holding "--":
// the n-th request of a round gets the n-th reply, and every request after
// the last reply gets the last one again. A reply that starts with "@" and
// three digits uses them as its status (200 to 599); others answer 200.
// Bodies go out with Content-Length on kept-alive connections.
//
// A target may rewrite each body before it goes out (to put in a value the
// fuzzer cannot guess, such as the hash of the transaction just submitted).
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace velkor::fuzz {

struct ServedRequest {
  std::string method;
  std::string target;  // path and query
  std::string body;
};

class ReplyServer {
 public:
  using Rewrite = std::function<std::string(const ServedRequest&, std::string body)>;

  // The process's server, started on first use on a free loopback port.
  static ReplyServer& instance() {
    static ReplyServer* server = new ReplyServer();  // lives as long as the process: its thread never stops
    return *server;
  }

  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

  // Starts a round that answers with the replies of `script`.
  void load(std::string_view script, Rewrite rewrite = nullptr) {
    std::lock_guard lock(mu_);
    replies_.clear();
    constexpr std::string_view sep = "\n--\n";
    while (true) {
      const auto at = script.find(sep);
      replies_.emplace_back(script.substr(0, at));
      if (at == std::string_view::npos) break;
      script.remove_prefix(at + sep.size());
    }
    served_ = 0;
    rewrite_ = std::move(rewrite);
  }

  // Requests answered in this round.
  std::size_t served() const {
    std::lock_guard lock(mu_);
    return served_;
  }

 private:
  struct Connection {
    int fd;
    std::string in;
  };

  ReplyServer() {
    listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (listen_ < 0 || ::bind(listen_, reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(listen_, 64) != 0 ||
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
      std::perror("reply server");
      std::abort();
    }
    port_ = ntohs(addr.sin_port);
    std::thread([this] { run(); }).detach();
  }

  static bool startsWithNoCase(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
      if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
    }
    return true;
  }

  // Takes one complete request off the front of `in`, if there is one.
  static bool takeRequest(std::string& in, ServedRequest& out) {
    const auto headEnd = in.find("\r\n\r\n");
    if (headEnd == std::string::npos) return false;
    const std::string_view head(in.data(), headEnd);
    std::size_t length = 0;
    for (std::size_t pos = head.find("\r\n"); pos != std::string_view::npos;) {
      const std::size_t next = head.find("\r\n", pos + 2);
      const std::string_view line = head.substr(pos + 2, next == std::string_view::npos ? next : next - pos - 2);
      if (startsWithNoCase(line, "content-length:")) length = std::strtoull(std::string(line.substr(15)).c_str(), nullptr, 10);
      pos = next;
    }
    if (in.size() < headEnd + 4 + length) return false;
    const std::string_view requestLine = head.substr(0, head.find("\r\n"));
    const auto sp1 = requestLine.find(' ');
    const auto sp2 = requestLine.find(' ', sp1 + 1);
    out.method = std::string(requestLine.substr(0, sp1));
    out.target = sp1 == std::string_view::npos ? std::string() : std::string(requestLine.substr(sp1 + 1, sp2 - sp1 - 1));
    out.body = in.substr(headEnd + 4, length);
    in.erase(0, headEnd + 4 + length);
    return true;
  }

  std::string respond(const ServedRequest& request) {
    std::string reply;
    Rewrite rewrite;
    {
      std::lock_guard lock(mu_);
      reply = replies_.empty() ? std::string() : replies_[std::min(served_, replies_.size() - 1)];
      ++served_;
      rewrite = rewrite_;
    }
    int status = 200;
    if (reply.size() >= 4 && reply[0] == '@' && std::isdigit(static_cast<unsigned char>(reply[1])) &&
        std::isdigit(static_cast<unsigned char>(reply[2])) && std::isdigit(static_cast<unsigned char>(reply[3]))) {
      status = std::clamp(std::stoi(reply.substr(1, 3)), 200, 599);
      reply.erase(0, 4);
    }
    if (rewrite) reply = rewrite(request, std::move(reply));
    return "HTTP/1.1 " + std::to_string(status) + " Fuzz\r\nContent-Type: application/json\r\nContent-Length: " +
           std::to_string(reply.size()) + "\r\n\r\n" + reply;
  }

  static bool sendAll(int fd, std::string_view data) {
    while (!data.empty()) {
      const ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }

  [[noreturn]] void run() {
    std::vector<Connection> conns;
    std::vector<pollfd> fds;
    char buf[65536];
    while (true) {
      fds.assign(1, pollfd{listen_, POLLIN, 0});
      for (const auto& c : conns) fds.push_back(pollfd{c.fd, POLLIN, 0});
      if (::poll(fds.data(), fds.size(), -1) < 0) continue;
      if (fds[0].revents & POLLIN) {
        const int fd = ::accept(listen_, nullptr, nullptr);
        if (fd >= 0) conns.push_back(Connection{fd, {}});
      }
      for (std::size_t i = 1; i < fds.size(); ++i) {
        if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        Connection& c = conns[i - 1];
        const ssize_t n = ::recv(c.fd, buf, sizeof buf, 0);
        bool open = n > 0;
        if (open) c.in.append(buf, static_cast<std::size_t>(n));
        ServedRequest request;
        while (open && takeRequest(c.in, request)) open = sendAll(c.fd, respond(request));
        if (!open) {
          ::close(c.fd);
          c.fd = -1;
        }
      }
      std::erase_if(conns, [](const Connection& c) { return c.fd < 0; });
    }
  }

  int listen_ = -1;
  int port_ = 0;
  mutable std::mutex mu_;
  std::vector<std::string> replies_;
  std::size_t served_ = 0;
  Rewrite rewrite_;
};

}  // namespace velkor::fuzz
