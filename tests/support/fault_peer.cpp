#include "support/fault_peer.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "core/context.h"

namespace velkor::testing {

using nlohmann::json;
namespace fs = std::filesystem;

FaultPeer& FaultPeer::shared() {
  static FaultPeer peer;
  return peer;
}

namespace {

// Each peer's certificate in a folder of its own.
std::string newCertDir() {
  static int peers = 0;
  const std::string name = "velkor-faults-" + std::to_string(::getpid()) + "-" + std::to_string(peers++);
  return (fs::temp_directory_path() / name).string();
}

}  // namespace

FaultPeer::FaultPeer(const std::string& subjectAltName)
    : certDir_(newCertDir()), port_(freePort()), tlsPort_(freePort()), refusedPort_(freePort()) {
  fs::create_directories(certDir_);
  const std::string cert = certFile();
  const std::string key = certDir_ + "/peer.key";
  const std::string cmd = "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2"
                          " -subj /CN=velkor-fault-peer -addext subjectAltName=" +
                          subjectAltName + " -keyout " + key + " -out " + cert + " 2>/dev/null";
  if (std::system(cmd.c_str()) != 0) throw std::runtime_error("openssl could not make the test certificate");
  process_.emplace(PeerProcess::node("fault_peer.mjs", port_, {std::to_string(tlsPort_), cert, key}), port_);
}

void FaultPeer::set(const json& fault) {
  auto r = http_.send(Context::background(), {.method = "POST", .url = url("/__fault"), .body = fault.dump()});
  if (!r) throw std::runtime_error("fault peer: " + r.error().message());
}

void FaultPeer::forward(const std::string& upstream, const Forwarding& forwarding) {
  set({{"mode", "forward"},
       {"upstream", upstream},
       {"after", forwarding.after},
       {"delayMs", forwarding.delayMs},
       {"rateLimit", forwarding.rateLimit},
       {"match", forwarding.match}});
}

std::vector<json> FaultPeer::requests() {
  auto r = http_.send(Context::background(), {.method = "GET", .url = url("/__requests")});
  if (!r) throw std::runtime_error("fault peer: " + r.error().message());
  return json::parse(r->body).get<std::vector<json>>();
}

std::vector<json> FaultPeer::rpcCalls() {
  std::vector<json> out;
  for (const auto& seen : requests()) out.push_back(json::parse(seen["body"].get<std::string>()));
  return out;
}

json hang() { return {{"mode", "hang"}}; }
json drop() { return {{"mode", "drop"}}; }
json slow(const std::string& body) { return {{"mode", "slow"}, {"body", body}}; }
json status(int code, const std::string& body) { return {{"mode", "status"}, {"status", code}, {"body", body}}; }
json truncated(const std::string& body) { return {{"mode", "truncate"}, {"body", body}}; }
json body(const std::string& text) { return {{"mode", "body"}, {"body", text}}; }
json rpc(const json& replies) { return {{"mode", "rpc"}, {"replies", replies}}; }

}  // namespace velkor::testing
