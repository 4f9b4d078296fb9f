// The misbehaving peer (tests/peers/fault_peer.mjs), for replies no real
// service gives: broken bodies, bad statuses, impossible shapes.
#pragma once

#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/context.h"
#include "net/http_client.h"
#include "support/peer_process.h"

namespace velkor::testing {

class FaultPeer {
 public:
  static FaultPeer& shared() {
    static FaultPeer peer;
    return peer;
  }

  std::string url() const { return process_.url("/graphql"); }

  // Every following request gets `status` with `body`.
  void answer(const std::string& body, int status = 200) {
    post("/__fault", nlohmann::json{{"mode", "status"}, {"status", status}, {"body", body}}.dump());
  }

  // Every following request is read and never answered.
  void hang() { post("/__fault", R"({"mode":"hang"})"); }

  // The request bodies seen since the last answer().
  nlohmann::json requests() {
    HttpRequest req{.method = "GET", .url = process_.url("/__requests")};
    auto resp = http_.send(Context::background(), req);
    EXPECT_TRUE(resp.has_value());
    return resp ? nlohmann::json::parse(resp->body) : nlohmann::json::array();
  }

 private:
  FaultPeer() : process_(PeerProcess::node("fault_peer.mjs", port_), port_) {}
  void post(const std::string& path, const std::string& body) {
    HttpRequest req{.method = "POST", .url = process_.url(path), .body = body};
    auto resp = http_.send(Context::background(), req);
    EXPECT_TRUE(resp.has_value()) << (resp ? "" : resp.error().message());
  }
  int port_ = freePort();
  PeerProcess process_;
  HttpClient http_;
};

}  // namespace velkor::testing
