#include "net/json_rpc.h"

#include <gtest/gtest.h>

#include "local_http_server.h"
#include "support/peer_process.h"

namespace velkor {
namespace {

using nlohmann::json;
using testing::LocalHttpServer;
using testing::LocalReply;
using testing::LocalRequest;

// A server whose reply to each call is built from the call's id.
LocalHttpServer::Handler replyWith(std::function<std::string(const json& call)> make) {
  return [make](const LocalRequest& r) { return LocalReply{.body = make(json::parse(r.body))}; };
}

TEST(JsonRpc, SendsAJsonRpc20CallAndReturnsTheResult) {
  std::vector<json> seen;
  std::string contentType;
  LocalHttpServer server([&](const LocalRequest& r) {
    seen.push_back(json::parse(r.body));
    contentType = r.header("content-type");
    const json& call = seen.back();
    json result = call["method"] == "anvil_setBalance" ? json(nullptr) : json("0x7a69");
    return LocalReply{.body = json{{"jsonrpc", "2.0"}, {"id", call["id"]}, {"result", result}}.dump()};
  });
  auto client = JsonRpcClient::open(server.url());
  ASSERT_TRUE(client) << client.error().message();
  auto chain = (*client)->call(Context::background(), "eth_chainId", nullptr);
  ASSERT_TRUE(chain) << chain.error().message();
  EXPECT_EQ(*chain, "0x7a69");
  auto set = (*client)->call(Context::background(), "anvil_setBalance", json::array({"0xab", "0x1"}));
  ASSERT_TRUE(set) << set.error().message();
  EXPECT_TRUE(set->is_null());

  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(contentType, "application/json");
  EXPECT_EQ(seen[0]["jsonrpc"], "2.0");
  EXPECT_EQ(seen[0]["method"], "eth_chainId");
  EXPECT_EQ(seen[0]["params"], json::array());
  EXPECT_EQ(seen[1]["params"], json::array({"0xab", "0x1"}));
  EXPECT_NE(seen[0]["id"], seen[1]["id"]);
}

TEST(JsonRpc, ErrorReplyKeepsTheNodesMessageCodeAndData) {
  struct Case {
    json error;
    std::string text;
  };
  const Case cases[] = {
      {{{"code", -32003}, {"message", "Insufficient funds for gas * price + value"}},
       "Insufficient funds for gas * price + value (code -32003)"},
      {{{"code", -32000}, {"message", "nonce too low: next nonce 5, tx nonce 4"}, {"data", {{"reason", "x"}}}},
       "nonce too low: next nonce 5, tx nonce 4 (code -32000) data: {\"reason\":\"x\"}"},
      {{{"code", 3}, {"message", "execution reverted"}, {"data", "0x08c379a0"}},
       "execution reverted (code 3) data: \"0x08c379a0\""},
      {{{"code", -32601}, {"message", "方法不存在"}, {"data", nullptr}}, "方法不存在 (code -32601)"},
      {{{"message", "no code at all"}}, "no code at all"},
  };
  for (const auto& c : cases) {
    LocalHttpServer server(replyWith([&](const json& call) {
      return json{{"jsonrpc", "2.0"}, {"id", call["id"]}, {"error", c.error}}.dump();
    }));
    auto client = JsonRpcClient::open(server.url());
    ASSERT_TRUE(client);
    auto res = (*client)->call(Context::background(), "eth_sendRawTransaction", json::array({"0x00"}));
    ASSERT_FALSE(res) << c.text;
    EXPECT_EQ(res.error().message(), c.text);
  }
}

TEST(JsonRpc, RepliesThatAreNotJsonRpcAreErrors) {
  struct Case {
    std::string name;
    std::function<std::string(const json&)> reply;
    std::string reason;
  };
  const Case cases[] = {
      {"not JSON", [](const json&) { return "<html>oops"; }, "not JSON: <html>oops"},
      {"cut short", [](const json&) { return "{\"jsonrpc\":\"2.0\",\"id\":1,\"res"; },
       "not JSON: {\"jsonrpc\":\"2.0\",\"id\":1,\"res"},
      {"array", [](const json&) { return "[1,2]"; }, "not a JSON object: [1,2]"},
      {"wrong id", [](const json& c) { return json{{"jsonrpc", "2.0"}, {"id", c["id"].get<int>() + 7}, {"result", 1}}.dump(); },
       "id 1 expected, got 8"},
      {"string id", [](const json&) { return R"({"jsonrpc":"2.0","id":"1","result":1})"; }, "id 1 expected, got \"1\""},
      {"no id", [](const json&) { return R"({"jsonrpc":"2.0","result":1})"; }, "id 1 expected, got none"},
      {"empty", [](const json& c) { return json{{"jsonrpc", "2.0"}, {"id", c["id"]}}.dump(); }, "neither result nor error"},
  };
  for (const auto& c : cases) {
    LocalHttpServer server(replyWith(c.reply));
    auto client = JsonRpcClient::open(server.url());
    ASSERT_TRUE(client);
    auto res = (*client)->call(Context::background(), "eth_gasPrice", nullptr);
    ASSERT_FALSE(res) << c.name;
    EXPECT_EQ(res.error().message(), "malformed JSON-RPC reply to eth_gasPrice from " + server.url() + ": " + c.reason)
        << c.name;
  }
}

TEST(JsonRpc, HttpFailureComesBackFromTheTransport) {
  LocalHttpServer server([](const LocalRequest&) {
    return LocalReply{.status = 500, .reason = "Internal Server Error", .body = "upstream down"};
  });
  auto client = JsonRpcClient::open(server.url());
  ASSERT_TRUE(client);
  auto res = (*client)->call(Context::background(), "eth_chainId", nullptr);
  ASSERT_FALSE(res);
  EXPECT_EQ(res.error().message(), "POST " + server.url() + ": HTTP/1.1 500 Internal Server Error: upstream down");
}

TEST(JsonRpc, OpenRefusesUnusableUrlsWithoutSending) {
  for (const std::string url : {"", "localhost:8545", "ftp://127.0.0.1/", "https://"}) {
    EXPECT_FALSE(JsonRpcClient::open(url)) << url;
  }
}

}  // namespace
}  // namespace velkor
