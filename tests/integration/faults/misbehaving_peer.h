// One fault peer (tests/peers/fault_peer.mjs) for the whole test program,
// answering plain HTTP and, with a self-signed certificate made for the run,
// HTTPS; and the table runner every chain's fault cases go through.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/error.h"
#include "net/http_client.h"
#include "support/peer_process.h"

namespace velkor::testing {

class MisbehavingPeer {
 public:
  // The one whose certificate names 127.0.0.1.
  static MisbehavingPeer& shared();
  // A peer of its own, its certificate naming `subjectAltName` (openssl's
  // form, for example "DNS:localhost").
  explicit MisbehavingPeer(const std::string& subjectAltName);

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
  // The requests seen since the last set(): {"method", "url", "body"}.
  std::vector<nlohmann::json> requests();

 private:
  std::string certDir_;
  int port_;
  int tlsPort_;
  int refusedPort_;
  std::optional<PeerProcess> process_;
  HttpClient http_;
};

// Peer configurations for the faults no real node shows on purpose.
nlohmann::json hang();
nlohmann::json drop();
nlohmann::json slow(const std::string& body);
nlohmann::json status(int code, const std::string& body);
nlohmann::json truncated(const std::string& body);
nlohmann::json body(const std::string& text);

// One fault and what the sender must say under it.
struct FaultCase {
  std::string name;
  nlohmann::json peer;         // null: the endpoint refuses connections
  std::string prefix;          // the chain's message, up to and including ": "
  std::string lower = {};      // must occur in the text after the prefix; empty: any non-empty text
  bool exact = false;          // the whole message is prefix + lower
};

// The transport faults, each placed on one step by `place` (which turns a
// fault into the peer configuration that applies it to that step only).
// `stepBody` is a well-formed reply of that step, for the slow and truncated
// answers. `boundedByContext`: a hang ends as "context deadline exceeded"
// rather than libcurl's own time-out.
std::vector<FaultCase> transportFaults(const std::string& prefix, const std::function<nlohmann::json(nlohmann::json)>& place,
                                       const std::string& stepBody, bool boundedByContext);

// One operation of a sender under test.
struct FaultOp {
  std::string name;
  std::string path;  // the endpoint path the chain's client uses ("/", "/graphql", "/v1")
  // Run once per case with the case's endpoint while the peer is healthy,
  // before the fault is set: makes the sender that run() calls.
  std::function<void(const std::string& url)> prepare = [](const std::string&) {};
  // The call under test; its error, or nothing on success.
  std::function<std::optional<Error>(const std::string& url)> run;
  nlohmann::json healthy;                       // peer configuration for prepare()
  std::chrono::milliseconds bound;              // the time bound the call must keep
  std::function<bool(const nlohmann::json& request)> isSubmission;
};

// Runs every case: the error starts with the prefix and carries a clear lower
// error, comes within the bound (with 5 s to spare), and at most one
// submission reached the peer. Prints the text and time of each case.
void runFaultCases(const FaultOp& op, const std::vector<FaultCase>& cases);

// The same call, healthy over plain HTTP, fails over HTTPS with the peer's
// self-signed certificate: `prefix` over a lower error naming the certificate,
// and no request reaches the peer.
void expectCertificateRefused(const FaultOp& op, const std::string& prefix);

}  // namespace velkor::testing
