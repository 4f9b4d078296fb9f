// The Sui GraphQL peer (tests/peers/sui_peer.mjs), started once per test
// program, and a way to drive it.
#pragma once

#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/context.h"
#include "net/http_client.h"
#include "support/peer_process.h"

namespace velkor::testing {

class SuiPeer {
 public:
  static SuiPeer& shared() {
    static SuiPeer peer;
    return peer;
  }

  std::string url() const { return process_.url("/graphql"); }

  nlohmann::json control(const nlohmann::json& message) {
    HttpRequest req{.method = "POST", .url = process_.url("/__control"), .body = message.dump()};
    req.headers = {{"Content-Type", "application/json"}};
    auto resp = http_.send(Context::background(), req);
    EXPECT_TRUE(resp.has_value()) << (resp ? "" : resp.error().message());
    return resp ? nlohmann::json::parse(resp->body) : nlohmann::json::object();
  }

  // A coin of `balance` MIST owned by `owner`; returns its object ID.
  std::string mint(const std::string& owner, std::uint64_t balance, nlohmann::json extra = nlohmann::json::object()) {
    extra["op"] = "mint";
    extra["owner"] = owner;
    extra["balance"] = std::to_string(balance);
    return control(extra)["id"].get<std::string>();
  }

  nlohmann::json state() { return control({{"op", "state"}}); }

 private:
  SuiPeer() : process_(PeerProcess::node("sui_peer.mjs", port_), port_) {}
  int port_ = freePort();
  PeerProcess process_;
  HttpClient http_;
};

}  // namespace velkor::testing
