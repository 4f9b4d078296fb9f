// The fault peer (tests/peers/fault_peer.mjs), the one driver every test uses
// for what no real node shows on purpose: a node that hangs, drops, answers
// slowly, with a bad status or a malformed body; and, in forward mode, a proxy
// in front of a real test node that loses or holds chosen answers once the
// node has acted on them, or rations requests with HTTP 429.
// The peer answers plain HTTP and, with a self-signed certificate made for
// it, HTTPS.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "net/http_client.h"
#include "support/peer_process.h"

namespace velkor::testing {

// What forward mode does besides passing every request on (see fault_peer.mjs).
struct Forwarding {
  // after["POST /v1/transactions$"] (a route key), after["sendTransaction"]
  // (a JSON-RPC method) or after["ExecuteTransaction"] (a GraphQL operation)
  // = the fault that replaces that answer once the node has answered.
  nlohmann::json after = nlohmann::json::object();
  // Every request held that long before it is passed on.
  int delayMs = 0;
  // rateLimit[key as in after] = {"count", "windowMs", "retryAfterSeconds"}.
  nlohmann::json rateLimit = nlohmann::json::object();
  // [{"contains", "fault", "pass"}]: a request whose body contains that text
  // gets the fault, after the node answered when pass is true (a lost reply),
  // instead of reaching it otherwise (a refusal).
  nlohmann::json match = nlohmann::json::array();
};

class FaultPeer {
 public:
  // One peer for the whole test program, its certificate naming 127.0.0.1.
  static FaultPeer& shared();
  // A peer of its own, its certificate naming `subjectAltName` (openssl's
  // form, for example "DNS:localhost").
  explicit FaultPeer(const std::string& subjectAltName = "IP:127.0.0.1");

  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  // The same peer behind TLS with a certificate no trust store knows.
  std::string tlsUrl(const std::string& path, const std::string& host = "127.0.0.1") const {
    return "https://" + host + ":" + std::to_string(tlsPort_) + path;
  }
  // That certificate (PEM), self-signed.
  std::string certFile() const { return certDir_ + "/peer.crt"; }
  // A port nothing listens on.
  std::string refusedUrl(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(refusedPort_) + path;
  }

  // The behaviour for every following request (see fault_peer.mjs).
  void set(const nlohmann::json& fault);
  // Forward mode in front of `upstream`.
  void forward(const std::string& upstream, const Forwarding& forwarding = {});
  // The requests seen since the last set(): {"method", "url", "body"}.
  std::vector<nlohmann::json> requests();
  // The JSON-RPC calls among them, their bodies parsed.
  std::vector<nlohmann::json> rpcCalls();

 private:
  std::string certDir_;
  int port_;
  int tlsPort_;
  int refusedPort_;
  std::optional<PeerProcess> process_;
  HttpClient http_;
};

// Peer configurations (see fault_peer.mjs).
nlohmann::json hang();
nlohmann::json drop();
nlohmann::json slow(const std::string& body);
nlohmann::json status(int code, const std::string& body);
nlohmann::json truncated(const std::string& body);
nlohmann::json body(const std::string& text);
// JSON-RPC: replies[method] = a result, {"__error": {...}}, {"__raw": "text"},
// {"__id": x, "__result": r} or {"__fault": fault}.
nlohmann::json rpc(const nlohmann::json& replies);

}  // namespace velkor::testing
