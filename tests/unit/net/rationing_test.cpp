#include "net/rationing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <thread>

#include "net/http_client.h"
#include "net/json_rpc.h"
#include "local_http_server.h"
#include "support/peer_process.h"

namespace velkor {
namespace {

using namespace std::chrono_literals;
using std::chrono::milliseconds;
using nlohmann::json;
using testing::LocalHttpServer;
using testing::LocalReply;
using testing::LocalRequest;

// What Solana's public endpoint answers beyond its allowance.
const std::string solanaRefusal =
    R"({"jsonrpc":"2.0","error":{"code": 429,"message":"Too many requests for a specific RPC call, contact your app developer or support@rpcpool.com."}, "id": 1 })";

LocalReply tooManyRequests(std::string retryAfter = "") {
  LocalReply r{.status = 429, .reason = "Too Many Requests", .body = solanaRefusal};
  if (!retryAfter.empty()) r.headers.emplace_back("Retry-After", retryAfter);
  return r;
}

// A server that answers its first `refusals` requests with `refusal` and the
// rest with `answer`, keeping every body it was sent.
struct RefusingServer {
  RefusingServer(int refusals, std::function<LocalReply(const LocalRequest&)> refusal,
                 std::function<LocalReply(const LocalRequest&)> answer)
      : server([this, refusals, refusal, answer](const LocalRequest& r) {
          std::lock_guard lock(mu);
          bodies.push_back(r.body);
          return static_cast<int>(bodies.size()) <= refusals ? refusal(r) : answer(r);
        }) {}

  std::vector<std::string> seen() {
    std::lock_guard lock(mu);
    return bodies;
  }

  std::mutex mu;
  std::vector<std::string> bodies;
  LocalHttpServer server;
};

LocalReply rpcResult(const LocalRequest& r) {
  return {.body = json{{"jsonrpc", "2.0"}, {"id", json::parse(r.body)["id"]}, {"result", "0x10"}}.dump()};
}

LocalReply rpcError(const LocalRequest& r, int code) {
  const json error = {{"code", code}, {"message", "limit exceeded"}};
  return {.body = json{{"jsonrpc", "2.0"}, {"id", json::parse(r.body)["id"]}, {"error", error}}.dump()};
}

void expectAllIdentical(const std::vector<std::string>& bodies, std::size_t atLeast) {
  ASSERT_GE(bodies.size(), atLeast);
  for (const auto& b : bodies) EXPECT_EQ(b, bodies.front());
}

TEST(RetryAfter, ReadsDelaySecondsAndHttpDates) {
  const auto now = std::chrono::system_clock::from_time_t(1445412480);  // Wed, 21 Oct 2015 07:28:00 GMT
  const std::pair<std::string, std::optional<milliseconds>> cases[] = {
      {"3", 3s},
      {" 0 ", 0ms},
      {"120", 120s},
      {"99999999999999999999999", 24h},  // past any bound; read as a day
      {"Wed, 21 Oct 2015 07:28:05 GMT", 5s},
      {"Wed, 21 Oct 2015 07:27:00 GMT", 0ms},  // already past
      {"", std::nullopt},
      {"soon", std::nullopt},
      {"-1", std::nullopt},
      {"1.5", std::nullopt},
  };
  for (const auto& [value, wait] : cases) EXPECT_EQ(parseRetryAfter(value, now), wait) << value;
}

TEST(RationingWaits, BackOffGrowsToACapAndEndsAtTheBound) {
  RationingWaits waits(10s);
  auto now = RationingWaits::Clock::time_point{};
  std::vector<milliseconds> seen;
  while (auto wait = waits.next(std::nullopt, now)) {
    seen.push_back(*wait);
    now += *wait;
  }
  // 0.5 + 1 + 2 + 4 = 7.5 s refused; one more wait of 4 s would pass 10 s.
  EXPECT_EQ(seen, (std::vector<milliseconds>{500ms, 1s, 2s, 4s}));
  EXPECT_EQ(waits.refusals(), 5);

  RationingWaits asked(10s);
  EXPECT_EQ(asked.next(3s, now), 3s);         // the server's word
  EXPECT_EQ(asked.next(0ms, now), 100ms);     // but never a stream of requests
  EXPECT_EQ(asked.next(11s, now), std::nullopt);  // a wait past the bound is not waited
}

TEST(Rationing, RetryAfterIsWaitedAndTheIdenticalRequestSentAgain) {
  RefusingServer peer(1, [](const LocalRequest&) { return tooManyRequests("1"); },
                      [](const LocalRequest&) { return LocalReply{.body = "accepted"}; });
  HttpClient client;
  const auto start = std::chrono::steady_clock::now();
  auto res = client.send(Context::background(), {.method = "POST", .url = peer.server.url("/"), .body = R"({"tx":"AQID"})"});
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_TRUE(res) << res.error().message();
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(res->body, "accepted");
  EXPECT_GE(took, 900ms);  // the server asked for a second
  expectAllIdentical(peer.seen(), 2);
  EXPECT_EQ(peer.seen().size(), 2u);
}

TEST(Rationing, JsonRpcRefusalsInEveryFormAreWaitedOut) {
  const std::pair<std::string, std::function<LocalReply(const LocalRequest&)>> forms[] = {
      {"HTTP 429", [](const LocalRequest&) { return tooManyRequests(); }},
      {"code 429", [](const LocalRequest& r) { return rpcError(r, 429); }},
      {"code -32005", [](const LocalRequest& r) { return rpcError(r, -32005); }},
  };
  for (const auto& [name, refusal] : forms) {
    RefusingServer peer(1, refusal, rpcResult);
    auto client = JsonRpcClient::open(peer.server.url());
    ASSERT_TRUE(client);
    auto res = (*client)->call(Context::background(), "sendTransaction", json::array({"AQID"}));
    ASSERT_TRUE(res) << name << ": " << res.error().message();
    EXPECT_EQ(*res, "0x10") << name;
    expectAllIdentical(peer.seen(), 2);
    EXPECT_EQ(peer.seen().size(), 2u) << name;
  }
}

TEST(Rationing, RefusalsUpToTheBoundFailPlainlyAsRateLimited) {
  RefusingServer peer(1000, [](const LocalRequest&) { return tooManyRequests(); }, rpcResult);
  HttpClient client(HttpClient::Options{.rationingBound = 1200ms});
  auto res = client.send(Context::background(), {.method = "POST", .url = peer.server.url("/"), .body = "{}"});
  ASSERT_FALSE(res);
  EXPECT_EQ(res.error().kind(), ErrorKind::Plain);  // every attempt was refused: none was accepted
  EXPECT_TRUE(res.error().message().starts_with("POST " + peer.server.url("") + ": rate limited: "))
      << res.error().message();
  EXPECT_NE(res.error().message().find("HTTP/1.1 429 Too Many Requests: " + solanaRefusal), std::string::npos)
      << res.error().message();
  expectAllIdentical(peer.seen(), 2);
}

TEST(Rationing, AnAttemptWithoutAReplyAfterRefusalsIsNoReply) {
  RefusingServer peer(2, [](const LocalRequest&) { return tooManyRequests("0"); },
                      [](const LocalRequest&) { return LocalReply{.hang = true}; });
  HttpClient client;
  auto res = client.send(Context::background(),
                         {.method = "POST", .url = peer.server.url("/"), .body = "{}", .timeout = 300ms});
  ASSERT_FALSE(res);
  EXPECT_EQ(res.error().kind(), ErrorKind::NoReply);  // the last attempt may have been accepted
  EXPECT_EQ(peer.seen().size(), 3u);
}

TEST(Rationing, TheContextsEndStopsTheWaitAtOnce) {
  for (const bool byDeadline : {false, true}) {
    SCOPED_TRACE(byDeadline ? "deadline" : "cancel");
    RefusingServer peer(1000, [](const LocalRequest&) { return tooManyRequests("30"); }, rpcResult);
    HttpClient client;
    auto [ctx, cancel] = byDeadline ? Context::withTimeout(Context::background(), 500ms)
                                    : Context::withCancel(Context::background());
    std::chrono::steady_clock::time_point endedAt = std::chrono::steady_clock::now() + 500ms;
    std::thread canceller([&, cancel = cancel] {
      if (byDeadline) return;
      peer.server.waitForRequests(1);
      std::this_thread::sleep_for(50ms);  // into the wait
      endedAt = std::chrono::steady_clock::now();
      cancel();
    });
    auto res = client.send(ctx, {.method = "POST", .url = peer.server.url("/"), .body = "{}"});
    const auto returnedAt = std::chrono::steady_clock::now();
    canceller.join();
    cancel();
    ASSERT_FALSE(res);
    EXPECT_EQ(res.error().kind(), byDeadline ? ErrorKind::DeadlineExceeded : ErrorKind::Cancelled);
    EXPECT_EQ(res.error().message(), byDeadline ? "context deadline exceeded" : "context canceled");
    EXPECT_LT(returnedAt - endedAt, 1s);
    EXPECT_EQ(peer.seen().size(), 1u);
  }
}

// The fault peer's rationing in front of a node: calls from several threads
// beyond its allowance are refused, waited out and sent again, and the node
// takes each call exactly once.
TEST(Rationing, CallsBeyondAnEndpointsAllowanceAllLandOnce) {
  constexpr int callers = 6;
  std::mutex mu;
  std::vector<json> taken;
  LocalHttpServer node([&](const LocalRequest& r) {
    const json call = json::parse(r.body);
    std::lock_guard lock(mu);
    taken.push_back(call["params"][0]);
    return LocalReply{.body = json{{"jsonrpc", "2.0"}, {"id", call["id"]}, {"result", call["params"][0]}}.dump()};
  });
  const int port = testing::freePort();
  testing::PeerProcess proxy(testing::PeerProcess::node("fault_peer.mjs", port), port);
  HttpClient control;
  const json fault = {{"mode", "forward"},
                      {"upstream", node.url()},
                      {"delayMs", 20},
                      {"rateLimit", {{"sendTransaction", {{"count", 2}, {"windowMs", 1000}, {"retryAfterSeconds", 1}}}}}};
  ASSERT_TRUE(control.send(Context::background(), {.method = "POST", .url = proxy.url("/__fault"), .body = fault.dump()}));

  auto client = JsonRpcClient::open(proxy.url("/"));
  ASSERT_TRUE(client);
  std::vector<Result<json>> results(callers, fail("not called"));
  std::vector<std::thread> threads;
  for (int i = 0; i < callers; ++i) {
    threads.emplace_back(
        [&, i] { results[i] = (*client)->call(Context::background(), "sendTransaction", json::array({i})); });
  }
  for (auto& t : threads) t.join();
  for (int i = 0; i < callers; ++i) {
    ASSERT_TRUE(results[i]) << results[i].error().message();
    EXPECT_EQ(*results[i], i);
  }
  std::lock_guard lock(mu);
  std::sort(taken.begin(), taken.end());
  EXPECT_EQ(json(taken), json::array({0, 1, 2, 3, 4, 5}));
  auto seen = control.send(Context::background(), {.url = proxy.url("/__requests")});
  ASSERT_TRUE(seen);
  EXPECT_GT(json::parse(seen->body).size(), std::size_t{callers});  // some were refused on the way
}

}  // namespace
}  // namespace velkor
