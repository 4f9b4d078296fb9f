// The Aptos test peer (tests/peers/aptos_peer.mjs) and its control paths.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/context.h"
#include "net/http_client.h"
#include "support/peer_process.h"

namespace velkor::testing {

// Starting the peer takes seconds (the SDK is large), so a test suite shares
// one and resets it before each test.
class AptosPeer {
 public:
  AptosPeer() : port_(freePort()), process_(PeerProcess::node("aptos_peer.mjs", port_), port_) {}

  std::string baseUrl() const { return process_.url("/v1"); }

  void fund(const std::string& address, const std::string& octas) { post("/control/fund", {{"address", address}, {"octas", octas}}); }
  void cue(const nlohmann::json& cues) { post("/control/cue", cues); }
  void clearRequests() { post("/control/clear", nlohmann::json::object()); }
  void reset() { post("/control/reset", nlohmann::json::object()); }
  nlohmann::json state() {
    auto r = http_.send(Context::background(), HttpRequest{.method = "GET", .url = process_.url("/control/state")});
    EXPECT_TRUE(r.has_value()) << r.error().message();
    return r ? nlohmann::json::parse(r->body) : nlohmann::json::object();
  }
  // The recorded requests of one route ("account", "simulate", ...).
  std::vector<nlohmann::json> requests(const std::string& route) {
    std::vector<nlohmann::json> out;
    const nlohmann::json all = state();
    for (const auto& r : all["requests"]) {
      if (r["route"] == route) out.push_back(r);
    }
    return out;
  }

 private:
  void post(const std::string& path, const nlohmann::json& body) {
    auto r = http_.send(Context::background(), HttpRequest{.method = "POST", .url = process_.url(path), .body = body.dump()});
    ASSERT_TRUE(r.has_value()) << r.error().message();
  }

  int port_;
  PeerProcess process_;
  HttpClient http_;
};

}  // namespace velkor::testing
