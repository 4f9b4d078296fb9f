#include "net/json_rpc.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "local_http_server.h"
#include "support/peer_process.h"

namespace velkor {
namespace {

using namespace std::chrono_literals;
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
    // ask() gives the same words as the node's answer, not as a failure.
    auto answer = (*client)->ask(Context::background(), "eth_sendRawTransaction", json::array({"0x00"}));
    ASSERT_TRUE(answer) << answer.error().message();
    ASSERT_TRUE(answer->refusal) << c.text;
    EXPECT_EQ(answer->refusal->message(), c.text);
    EXPECT_TRUE(answer->result.is_null());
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
    EXPECT_EQ(res.error().message(), "malformed JSON-RPC reply to eth_gasPrice from " + server.url("") + ": " + c.reason)
        << c.name;
    EXPECT_EQ(res.error().kind(), ErrorKind::Plain) << c.name;
    // To ask() such a reply is no answer: what the node did is unknown.
    auto answer = (*client)->ask(Context::background(), "eth_gasPrice", nullptr);
    ASSERT_FALSE(answer) << c.name;
    EXPECT_EQ(answer.error().kind(), ErrorKind::NoReply) << c.name;
    EXPECT_TRUE(answer.error().message().starts_with("malformed JSON-RPC reply to eth_gasPrice from ")) << c.name;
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
  EXPECT_EQ(res.error().message(), "POST " + server.url("") + ": HTTP/1.1 500 Internal Server Error: upstream down");
}

TEST(JsonRpc, CallsFromSeveralThreadsRunAtOnceAndKeepTheirConnections) {
  constexpr int callers = 8;
  LocalHttpServer* self = nullptr;
  std::atomic<bool> allInside{false};
  // Each call is held until every caller's call is inside the server (for at
  // most 2 s): calls sent one after another never meet there.
  LocalHttpServer server([&](const LocalRequest& r) {
    const auto until = std::chrono::steady_clock::now() + 2s;
    while (!allInside && std::chrono::steady_clock::now() < until) {
      if (self->requestsInHandler() == callers) allInside = true;
      std::this_thread::sleep_for(5ms);
    }
    const json call = json::parse(r.body);
    return LocalReply{.body = json{{"jsonrpc", "2.0"}, {"id", call["id"]}, {"result", call["params"][0]}}.dump()};
  });
  self = &server;
  auto client = JsonRpcClient::open(server.url());
  ASSERT_TRUE(client);

  for (int round = 0; round < 2; ++round) {
    allInside = false;
    std::vector<Result<json>> results(callers, fail("not called"));
    std::vector<std::thread> threads;
    for (int i = 0; i < callers; ++i) {
      threads.emplace_back([&, i] { results[i] = (*client)->call(Context::background(), "echo", json::array({i})); });
    }
    for (auto& t : threads) t.join();
    for (int i = 0; i < callers; ++i) {
      ASSERT_TRUE(results[i]) << results[i].error().message();
      EXPECT_EQ(*results[i], i);  // each caller gets the answer to its own call
    }
  }
  EXPECT_EQ(server.mostRequestsAtOnce(), callers);
  // The second round went over the connections the first one opened.
  EXPECT_EQ(server.connections(), callers);
}

TEST(JsonRpc, ErrorTextsNameTheEndpointWithoutItsKey) {
  struct Case {
    std::string name;
    LocalHttpServer::Handler reply;  // empty: nothing listens
  };
  const Case cases[] = {
      {"refused connection", nullptr},
      {"HTTP 500", [](const LocalRequest&) { return LocalReply{.status = 500, .reason = "Internal Server Error"}; }},
      {"no reply", [](const LocalRequest&) { return LocalReply{.hang = true}; }},
      {"not JSON-RPC", [](const LocalRequest&) { return LocalReply{.body = "<html>"}; }},
      {"rate limited", [](const LocalRequest&) { return LocalReply{.status = 429, .reason = "Too Many Requests"}; }},
  };
  for (const auto& c : cases) {
    std::unique_ptr<LocalHttpServer> server;
    std::string endpoint = "http://127.0.0.1:" + std::to_string(testing::freePort());
    if (c.reply) {
      server = std::make_unique<LocalHttpServer>(c.reply);
      endpoint = server->url("");
    }
    const std::string url = "http://user:SECRET-PASSWORD@" + endpoint.substr(7) +
                            "/v2/SECRET-PATH-KEY/rpc?api-key=SECRET-QUERY#SECRET-FRAGMENT";
    auto client = JsonRpcClient::open(url, HttpClient::Options{.rationingBound = 300ms});
    ASSERT_TRUE(client) << client.error().message();
    auto res = (*client)->call(Context::background(), "getBalance", nullptr, 300ms);
    ASSERT_FALSE(res) << c.name;
    const std::string& text = res.error().message();
    EXPECT_EQ(text.find("SECRET"), std::string::npos) << c.name << ": " << text;
    EXPECT_NE(text.find(endpoint + ":"), std::string::npos) << c.name << ": " << text;
  }
}

TEST(JsonRpc, OpenRefusesUnusableUrlsWithoutSending) {
  for (const std::string url : {"", "localhost:8545", "ftp://127.0.0.1/", "https://"}) {
    EXPECT_FALSE(JsonRpcClient::open(url)) << url;
  }
}

}  // namespace
}  // namespace velkor
