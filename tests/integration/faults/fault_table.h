// The table runner every chain's fault cases go through, on the shared fault
// peer (support/fault_peer.h).
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/error.h"
#include "support/fault_peer.h"

namespace velkor::testing {

// One fault and what the sender must say under it.
struct FaultCase {
  std::string name;
  nlohmann::json peer;         // null: the endpoint refuses connections
  std::string prefix;          // the chain's message, up to and including ": "
  std::string lower = {};      // must occur in the text after the prefix; empty: any non-empty text
  bool exact = false;          // the whole message is prefix + lower
  std::optional<ErrorKind> kind = {};  // the error's kind, where the case pins it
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
