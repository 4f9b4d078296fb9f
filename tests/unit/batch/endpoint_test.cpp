// The endpoint rule: what a typed endpoint may be, and which URL the sender
// is then given.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "batch/endpoint.h"

namespace velkor {
namespace {

// An accepted endpoint and the URL the sender gets for it.
TEST(Endpoint, AcceptsHttpsAnywhereAndHttpOnlyToThisMachine) {
  struct Case {
    Chain chain;
    std::string typed;
    std::string used;
  };
  const std::vector<Case> cases = {
      {ChainEVM, "https://rpc.example.org", "https://rpc.example.org"},
      {ChainEVM, " \t https://rpc.example.org/v2/KEY123?token=SECRET \u3000", "https://rpc.example.org/v2/KEY123?token=SECRET"},
      {ChainSol, "HTTPS://Rpc.Example.org:8443/", "HTTPS://Rpc.Example.org:8443/"},
      {ChainEVM, "http://127.0.0.1:8545", "http://127.0.0.1:8545"},
      {ChainSui, "http://[::1]:9000/graphql", "http://[::1]:9000/graphql"},
      {ChainEVM, "http://localhost:8545", "http://localhost:8545"},
      {ChainSol, "http://LocalHost:8899", "http://LocalHost:8899"},
      // Aptos: the REST base is ".../v1" whether or not it was pasted.
      {ChainAptos, "https://aptos.example.org/v1", "https://aptos.example.org/v1"},
      {ChainAptos, "https://aptos.example.org/v1/", "https://aptos.example.org/v1/"},
      {ChainAptos, "https://aptos.example.org", "https://aptos.example.org/v1"},
      {ChainAptos, "https://aptos.example.org//", "https://aptos.example.org/v1"},
      {ChainAptos, "https://aptos.example.org/KEY123", "https://aptos.example.org/KEY123/v1"},
      {ChainAptos, "http://127.0.0.1:8080?k=1", "http://127.0.0.1:8080/v1?k=1"},
      {ChainAptos, "  http://localhost:8080/v1  ", "http://localhost:8080/v1"},
      // Only Aptos gets a path added.
      {ChainEVM, "https://rpc.example.org/", "https://rpc.example.org/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    auto used = resolveEndpoint(c.chain, c.typed);
    ASSERT_TRUE(used.has_value()) << used.error().message();
    EXPECT_EQ(*used, c.used);
  }
}

TEST(Endpoint, NothingTypedMeansTheBuiltInEndpoint) {
  for (Chain chain : {ChainEVM, ChainSol, ChainSui, ChainAptos}) {
    for (const std::string typed : {"", "   ", "\t\n\u3000"}) {
      auto used = resolveEndpoint(chain, typed);
      ASSERT_TRUE(used.has_value()) << used.error().message();
      EXPECT_EQ(*used, DefaultRPCURL(chain));
    }
  }
  auto none = resolveEndpoint(Chain{7}, " ");
  ASSERT_FALSE(none.has_value());
  EXPECT_EQ(none.error().message(), "没有可用的默认 RPC 地址");
}

// Refused with the line naming the rule, which never repeats what was typed.
TEST(Endpoint, RefusesEverythingElseWithoutQuotingIt) {
  const std::vector<std::string> refused = {
      "http://rpc.example.org/KEY123",           // plain http to another machine
      "http://198.51.100.7:8545",                // ... by address
      "http://127.0.0.1.example.org/KEY123",     // a name that only starts like loopback
      "http://127.0.0.1@evil.example/KEY123",    // loopback as user information
      "http://localhost.evil.example/KEY123",
      "http://[::2]:8545",
      "ftp://127.0.0.1/KEY123",
      "ws://localhost:8545",
      "file:///etc/KEY123",
      "KEY123",                                  // garbage
      "rpc.example.org/KEY123",                  // no scheme
      "https://",                                // no host
      "https://rpc.example.org/KEY123 SECRET",  // space inside
  };
  for (const auto& typed : refused) {
    SCOPED_TRACE(typed);
    for (Chain chain : {ChainEVM, ChainAptos}) {
      auto used = resolveEndpoint(chain, typed);
      ASSERT_FALSE(used.has_value()) << *used;
      EXPECT_EQ(used.error().message(), endpointRefused);
      EXPECT_EQ(used.error().message().find("KEY123"), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace velkor
