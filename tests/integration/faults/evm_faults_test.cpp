// The EVM sender against a node that refuses, hangs, trickles, fails or
// answers JSON of the wrong shape, at every step of Start, Sign, Submit and
// Preflight.
#include <gtest/gtest.h>

#include "fault_table.h"
#include "senders/evm/evm_sender.h"

namespace velkor {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::FaultCase;
using testing::FaultOp;

// The program's code paths with bounds short enough for a test.
const EvmSenderLimits limits{.requestTimeout = 500ms, .preflightRequestTimeout = 500ms};
// A TLS handshake on a busy machine can take longer than the fault bounds.
const EvmSenderLimits handshakeLimits{.requestTimeout = 10s, .preflightRequestTimeout = 10s};

const std::string key = std::string(64, '7');
const std::string recipient = "0x3000000000000000000000000000000000000003";

json good() {
  return {{"eth_chainId", "0x1"},
          {"eth_getTransactionCount", "0x7"},
          {"eth_gasPrice", "0x3b9aca00"},
          {"eth_getBalance", "0xde0b6b3a7640000"},
          {"eth_sendRawTransaction", "0x" + std::string(64, '0')}};
}
json rpcWith(const std::string& method, json reply) {
  json r = good();
  r[method] = std::move(reply);
  return {{"mode", "rpc"}, {"replies", r}};
}
json raw(const std::string& text) { return {{"__raw", text}}; }

// Transport faults on `method`, then replies of the wrong shape to it.
std::vector<FaultCase> casesFor(const std::string& method, const std::string& prefix, const std::string& okResult,
                                bool boundedByContext) {
  auto place = [&](json fault) { return rpcWith(method, {{"__fault", std::move(fault)}}); };
  const std::string okBody = json{{"jsonrpc", "2.0"}, {"id", 1}, {"result", okResult}}.dump();
  auto cases = testing::transportFaults(prefix, place, okBody, boundedByContext);
  for (auto& c : cases) {
    // A hang ends on the context's deadline, or on libcurl's time-out when the
    // node had the request and may have acted on it.
    if (c.name == "hang") c.kind = boundedByContext ? ErrorKind::DeadlineExceeded : ErrorKind::NoReply;
    // A body that is no JSON names the call and the endpoint.
    if (c.name == "not JSON") c.lower = "malformed JSON-RPC reply to " + method + " from ";
  }
  const std::vector<FaultCase> shapes = {
      {"no result", rpcWith(method, raw(R"({"jsonrpc":"2.0","id":$ID})")), prefix, "neither result nor error"},
      {"number for a quantity", rpcWith(method, 7), prefix, "quantity is not a hex string: 7"},
      {"null result", rpcWith(method, nullptr), prefix, "quantity is not a hex string: null"},
      {"negative quantity", rpcWith(method, "-0x1"), prefix, "-0x1"},
      {"decimal text", rpcWith(method, "1000"), prefix, "1000"},
      {"error reply", rpcWith(method, {{"__error", {{"code", -32603}, {"message", "internal error"}}}}), prefix,
       "internal error (code -32603)", true},
      {"two replies with the same id",
       rpcWith(method, raw(R"([{"jsonrpc":"2.0","id":$ID,"result":"0x1"},{"jsonrpc":"2.0","id":$ID,"result":"0x2"}])")),
       prefix, "not a JSON object"},
      {"the previous call's id", rpcWith(method, {{"__idDelta", -1}, {"__result", okResult}}), prefix, "expected, got"},
      {"the next call's id", rpcWith(method, {{"__idDelta", 1}, {"__result", okResult}}), prefix, "expected, got"},
      {"id as text", rpcWith(method, raw(R"({"jsonrpc":"2.0","id":"$ID","result":"0x1"})")), prefix, "expected, got \""},
  };
  cases.insert(cases.end(), shapes.begin(), shapes.end());
  return cases;
}

bool isSubmission(const json& request) {
  const json call = json::parse(request["body"].get<std::string>(), nullptr, false);
  return call.is_object() && call.value("method", "") == "eth_sendRawTransaction";
}

std::optional<Error> errorOf(const auto& result) {
  return result ? std::nullopt : std::optional<Error>(result.error());
}

std::unique_ptr<EVMTransferSender> newSender(const std::string& url, const EvmSenderLimits& l = limits) {
  auto s = NewEVMTransferSender(url, key, BigInt(1), l);
  if (!s) throw std::runtime_error(s.error().message());
  return std::move(*s);
}

FaultOp startOp(const EvmSenderLimits& l = limits) {
  auto sender = std::make_shared<std::unique_ptr<EVMTransferSender>>();
  return FaultOp{.name = "EVM start",
                 .path = "/",
                 .prepare = [sender, l](const std::string& url) { *sender = newSender(url, l); },
                 .run = [sender](const std::string&) { return errorOf((*sender)->Start(Context::background())); },
                 .healthy = {{"mode", "rpc"}, {"replies", good()}},
                 .bound = 500ms,  // its reads go out together
                 .isSubmission = isSubmission};
}

TEST(EvmFaults, Start) {
  auto cases = casesFor("eth_chainId", "获取 EVM chainID 失败: ", "0x1", false);
  auto nonce = casesFor("eth_getTransactionCount", "获取 EVM nonce 失败: ", "0x7", false);
  auto balance = casesFor("eth_getBalance", "获取 EVM 余额失败: ", "0xde0b6b3a7640000", false);
  cases.insert(cases.end(), nonce.begin(), nonce.end());
  cases.insert(cases.end(), balance.begin(), balance.end());
  cases.push_back({"refused", nullptr, "获取 EVM chainID 失败: ", "Couldn't connect to server"});
  cases.push_back({"chain id 0", rpcWith("eth_chainId", "0x0"), "获取 EVM chainID 失败: ", "chain ID 0"});
  cases.push_back({"nonce beyond 64 bits", rpcWith("eth_getTransactionCount", "0x10000000000000000"),
                   "获取 EVM nonce 失败: ", "exceeds 64 bits"});
  testing::runFaultCases(startOp(), cases);
}

TEST(EvmFaults, SignReadsTheGasPrice) {
  std::unique_ptr<EVMTransferSender> sender;
  FaultOp op{.name = "EVM sign",
             .path = "/",
             .prepare =
                 [&](const std::string& url) {
                   sender = newSender(url);
                   ASSERT_TRUE(sender->Start(Context::background()));
                 },
             .run =
                 [&](const std::string&) {
                   const std::string one[] = {recipient};
                   return errorOf(sender->Sign(Context::background(), one));
                 },
             .healthy = {{"mode", "rpc"}, {"replies", good()}},
             .bound = 500ms,
             .isSubmission = isSubmission};
  testing::runFaultCases(op, casesFor("eth_gasPrice", "获取 gasPrice 失败: ", "0x3b9aca00", false));
}

// Each fault ends the submission with the node's words or the lack of an
// answer, after exactly the one request.
TEST(EvmFaults, SubmitSendsOnce) {
  std::unique_ptr<EVMTransferSender> sender;
  std::unique_ptr<SignedTransaction> tx;
  FaultOp op{.name = "EVM submit",
             .path = "/",
             .prepare =
                 [&](const std::string& url) {
                   sender = newSender(url);
                   ASSERT_TRUE(sender->Start(Context::background()));
                   const std::string one[] = {recipient};
                   auto signed_ = sender->Sign(Context::background(), one);
                   ASSERT_TRUE(signed_) << signed_.error().message();
                   tx = std::move(*signed_);
                 },
             .run = [&](const std::string&) { return sender->Submit(Context::background(), *tx).error; },
             .healthy = {{"mode", "rpc"}, {"replies", good()}},
             .bound = 500ms,
             .isSubmission = isSubmission};
  auto cases = testing::transportFaults(
      "交易发送失败: ", [](json f) { return rpcWith("eth_sendRawTransaction", {{"__fault", std::move(f)}}); },
      R"({"jsonrpc":"2.0","id":3,"result":"0x)" + std::string(64, '0') + "\"}", false);
  cases.push_back({"submission refused by the node",
                   rpcWith("eth_sendRawTransaction",
                           {{"__error", {{"code", -32000}, {"message", "insufficient funds for gas * price + value"}}}}),
                   "交易发送失败: ", "insufficient funds for gas * price + value (code -32000)", true});
  testing::runFaultCases(op, cases);
}

TEST(EvmFaults, Preflight) {
  std::unique_ptr<EVMTransferSender> sender;
  FaultOp op{.name = "EVM preflight",
             .path = "/",
             .prepare = [&](const std::string& url) { sender = newSender(url); },
             .run = [&](const std::string&) { return errorOf(sender->Preflight(Context::background(), {recipient})); },
             .healthy = {{"mode", "rpc"}, {"replies", good()}},
             .bound = 500ms,  // its reads go out together
             .isSubmission = isSubmission};
  auto cases = casesFor("eth_getBalance", "获取 EVM 余额失败: ", "0xde0b6b3a7640000", false);
  auto gas = casesFor("eth_gasPrice", "获取 EVM gasPrice 失败: ", "0x3b9aca00", false);
  auto chain = casesFor("eth_chainId", "获取 EVM chainID 失败: ", "0x1", false);
  cases.insert(cases.end(), gas.begin(), gas.end());
  cases.insert(cases.end(), chain.begin(), chain.end());
  testing::runFaultCases(op, cases);
}

TEST(EvmFaults, SelfSignedCertificateIsRefused) {
  testing::expectCertificateRefused(startOp(handshakeLimits), "获取 EVM chainID 失败: POST https://");
}

}  // namespace
}  // namespace velkor
