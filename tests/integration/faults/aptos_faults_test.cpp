// The Aptos sender against a REST node that refuses, hangs, trickles, fails or
// answers with bodies of the wrong shape, at every request of Preflight and
// SendBatch.
#include <gtest/gtest.h>

#include "misbehaving_peer.h"
#include "senders/aptos/aptos_sender.h"

namespace velkor {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::FaultCase;
using testing::FaultOp;

const std::string key = "ed25519-priv-0x" + std::string(64, '5');
const std::vector<std::string> recipients = {"0x" + std::string(63, '0') + "1", "0x" + std::string(64, 'a')};

const std::string ledger = "GET /v1$";
const std::string account = "GET /v1/accounts/";
const std::string view = "POST /v1/view";
const std::string simulate = "POST /v1/transactions/simulate";
const std::string submit = "POST /v1/transactions$";

json body(const json& j) { return testing::body(j.dump()); }

// A submission left without an answer is waited for by its hash: here the
// node does not know it and the ledger is far past its expiration, so the
// wait ends at once as not executed.
json goodRoutes() {
  return {{ledger, body({{"chain_id", 4}, {"ledger_version", "10"}, {"ledger_timestamp", "4000000000000000"}})},
          {account, body({{"sequence_number", "3"}, {"authentication_key", "0x" + std::string(64, '0')}})},
          {view, body(json::array({"100000000"}))},
          {simulate, body(json::array({{{"gas_used", "10"}, {"gas_unit_price", "100"}, {"max_gas_amount", "2000"},
                                        {"success", true}, {"vm_status", "Executed successfully"}}}))},
          {submit, testing::status(503, "not taking transactions")},
          {"GET /v1/transactions/",
           testing::status(404, R"({"message":"Transaction not found","error_code":"transaction_not_found"})")}};
}
json routeWith(json routes, const std::string& route, json fault) {
  routes[route] = std::move(fault);
  return {{"mode", "route"}, {"routes", routes}, {"default", testing::status(404, "no such path")}};
}
json routeWith(const std::string& route, json fault) { return routeWith(goodRoutes(), route, std::move(fault)); }

// Each request is bounded by its own limit, half a second here (60 s in the
// program); the context plays no part once a batch has started.
constexpr std::chrono::milliseconds requestLimit = 500ms;

std::vector<FaultCase> transport(const json& routes, const std::string& route, const std::string& prefix) {
  const std::string okBody = routes.contains(route) ? routes[route].value("body", "{}") : "{}";
  return testing::transportFaults(
      prefix, [&](json f) { return routeWith(routes, route, std::move(f)); }, okBody, false);
}

bool isSubmission(const json& request) { return request["method"] == "POST" && request["url"] == "/v1/transactions"; }

std::optional<Error> errorOf(const auto& result) {
  return result ? std::nullopt : std::optional<Error>(result.error());
}

FaultOp aptosOp(std::string name, json healthyRoutes, std::unique_ptr<AptosTransferSender>& sender,
                std::function<std::optional<Error>()> run, std::chrono::milliseconds limit = requestLimit) {
  return FaultOp{.name = std::move(name),
                 .path = "/v1",
                 .prepare =
                     [&sender, limit](const std::string& url) {
                       auto s = NewAptosTransferSender(url, key, 1000, AptosWaitLimits{10ms, 300ms}, limit);
                       ASSERT_TRUE(s) << s.error().message();
                       sender = std::move(*s);
                     },
                 .run = [run](const std::string&) { return run(); },
                 .healthy = {{"mode", "route"}, {"routes", std::move(healthyRoutes)}},
                 .bound = limit,  // only the faulty request waits
                 .isSubmission = isSubmission};
}

FaultOp preflightOp(std::unique_ptr<AptosTransferSender>& sender,
                    std::chrono::milliseconds limit = requestLimit) {
  return aptosOp(
      "Aptos preflight", goodRoutes(), sender,
      [&sender] { return errorOf(sender->Preflight(Context::background(), recipients)); }, limit);
}

TEST(AptosFaults, Preflight) {
  std::unique_ptr<AptosTransferSender> sender;
  const FaultOp op = preflightOp(sender);
  const std::string balance = "获取 APTOS 余额失败: ";
  const std::string build = "构造 APTOS 模拟交易失败: ";
  const std::string sim = "模拟 APTOS 交易失败: ";
  std::vector<FaultCase> cases;
  for (const auto& [route, prefix] :
       std::vector<std::pair<std::string, std::string>>{{view, balance}, {account, build}, {simulate, sim}}) {
    auto t = transport(goodRoutes(), route, prefix);
    cases.insert(cases.end(), t.begin(), t.end());
  }
  auto gas = [](json fields) {
    json g = {{"gas_used", "10"}, {"gas_unit_price", "100"}, {"max_gas_amount", "2000"}, {"success", true}};
    g.update(fields);
    return routeWith(simulate, body(json::array({g})));
  };
  const std::vector<FaultCase> shapes = {
      {"refused", nullptr, balance, "Couldn't connect to server"},
      {"negative balance", routeWith(view, body(json::array({"-5"}))), balance,
       "account balance err: \"-5\" is not a decimal amount", true},
      {"balance a number", routeWith(view, body(json::array({5}))), balance,
       "account balance err: could not convert account bytes", true},
      {"empty balance list", routeWith(view, body(json::array())), balance, "expected a non-empty JSON array, got []"},
      {"balance an object", routeWith(view, body({{"message", "x"}})), balance, "expected a non-empty JSON array"},
      {"sequence number a number", routeWith(account, body({{"sequence_number", 3}})), build,
       "has no text field \"sequence_number\""},
      {"negative sequence number", routeWith(account, body({{"sequence_number", "-1"}})), build,
       "is not an unsigned 64-bit decimal"},
      {"sequence number beyond 64 bits", routeWith(account, body({{"sequence_number", "18446744073709551616"}})),
       build, "is not an unsigned 64-bit decimal"},
      {"account not found",
       routeWith(account, testing::status(404, R"({"message":"Account not found","error_code":"account_not_found"})")),
       build, "404 Not Found: {\"message\":\"Account not found\",\"error_code\":\"account_not_found\"}"},
      {"no simulated transaction", routeWith(simulate, body(json::array())), sim,
       "node returned no simulated transaction", true},
      {"simulation an object", routeWith(simulate, body(json::object())), sim, "expected a JSON array"},
      {"negative gas used", gas({{"gas_used", "-1"}}), sim, "field \"gas_used\""},
      {"gas price a number", gas({{"gas_unit_price", 100}}), sim, "no text field \"gas_unit_price\""},
      {"max gas beyond 64 bits", gas({{"max_gas_amount", "99999999999999999999"}}), sim, "field \"max_gas_amount\""},
      {"success as text", gas({{"success", "true"}}), sim, "simulated transaction has no \"success\""},
  };
  cases.insert(cases.end(), shapes.begin(), shapes.end());
  testing::runFaultCases(op, cases);
}

TEST(AptosFaults, SendBatchSubmitsAtMostOnce) {
  std::unique_ptr<AptosTransferSender> sender;
  const FaultOp op = aptosOp("Aptos send", goodRoutes(), sender,
                             [&] { return errorOf(sender->SendBatch(Context::background(), recipients)); });
  const std::string sent = "APTOS 交易发送失败: ";
  std::vector<FaultCase> cases;
  for (const auto& [route, prefix] : std::vector<std::pair<std::string, std::string>>{
           {account, "构造 APTOS 模拟交易失败: "}, {simulate, "模拟 APTOS 交易失败: "}, {submit, sent}}) {
    auto t = transport(goodRoutes(), route, prefix);
    cases.insert(cases.end(), t.begin(), t.end());
  }
  const std::vector<FaultCase> shapes = {
      {"refused", nullptr, "构造 APTOS 模拟交易失败: ", "Couldn't connect to server"},
      {"hash a number", routeWith(submit, body({{"hash", 5}})), sent, "response has no transaction hash"},
      {"no hash", routeWith(submit, body(json::object())), sent, "response has no transaction hash"},
      {"another transaction's hash", routeWith(submit, body({{"hash", "0x" + std::string(64, 'b')}})), sent,
       "node reported hash 0x" + std::string(64, 'b')},
      {"sequence number too old",
       routeWith(submit, testing::status(400, R"({"message":"SEQUENCE_NUMBER_TOO_OLD","error_code":"vm_error"})")),
       sent, "400 Bad Request: {\"message\":\"SEQUENCE_NUMBER_TOO_OLD\""},
  };
  cases.insert(cases.end(), shapes.begin(), shapes.end());
  testing::runFaultCases(op, cases);
}

// A chain id that could not be read at construction is read by the first
// build, and its failures show there.
TEST(AptosFaults, SendBatchWithTheChainIdUnread) {
  std::unique_ptr<AptosTransferSender> sender;
  const json noLedger = routeWith(ledger, testing::status(503, "warming up"))["routes"];
  const FaultOp op = aptosOp("Aptos send, chain id unread", noLedger, sender,
                             [&] { return errorOf(sender->SendBatch(Context::background(), recipients)); });
  const std::string build = "构造 APTOS 模拟交易失败: get node info api err: ";
  auto cases = transport(noLedger, ledger, build);
  auto chainId = [&](json id) { return routeWith(noLedger, ledger, body({{"chain_id", std::move(id)}})); };
  const std::string noId = "ledger information has no chain_id from 0 to 255";
  for (auto& c : std::vector<FaultCase>{{"chain id 300", chainId(300), build, noId, true},
                                        {"chain id as text", chainId("4"), build, noId, true},
                                        {"negative chain id", chainId(-1), build, noId, true},
                                        {"ledger a list", routeWith(noLedger, ledger, body(json::array())), build, noId,
                                         true}}) {
    cases.push_back(std::move(c));
  }
  testing::runFaultCases(op, cases);
}

TEST(AptosFaults, SelfSignedCertificateIsRefused) {
  std::unique_ptr<AptosTransferSender> sender;
  // A TLS handshake on a busy machine can take longer than the fault bounds.
  testing::expectCertificateRefused(preflightOp(sender, 10s), "获取 APTOS 余额失败: view function api err: POST https://");
}

// Creating the sender reads the chain id; a node that never answers costs
// one request limit and leaves the read to the first build.
TEST(AptosFaults, ConstructionAgainstAHangingNodeEndsAtTheRequestLimit) {
  testing::MisbehavingPeer& peer = testing::MisbehavingPeer::shared();
  peer.set(testing::hang());
  const auto start = std::chrono::steady_clock::now();
  auto s = NewAptosTransferSender(peer.url("/v1"), key, 1000, AptosWaitLimits{}, requestLimit);
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_TRUE(s) << s.error().message();
  EXPECT_LT(took, requestLimit + 5s);
  EXPECT_EQ(peer.requests().size(), 1u);
}

}  // namespace
}  // namespace velkor
