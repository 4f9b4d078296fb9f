// The Sui sender against a GraphQL service that refuses, hangs, trickles,
// fails or answers with data of the wrong shape, at every step of Send and
// Preflight.
#include <gtest/gtest.h>

#include "fault_table.h"
#include "senders/sui/sui_sender.h"
#include "wallet/key_forms.h"

namespace velkor {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::FaultCase;
using testing::FaultOp;

const std::string key = std::string(64, '4');
const std::string coinType =
    "0x0000000000000000000000000000000000000000000000000000000000000002::coin::Coin<"
    "0x0000000000000000000000000000000000000000000000000000000000000002::sui::SUI>";

std::string owner() {
  Ed25519Seed seed;
  seed.fill(0x44);
  return suiAddressFromSeed(seed);
}

json coin(json balance = "5000000000") {
  return {{"address", "0x5"},
          {"version", 7},
          {"digest", "11111111111111111111111111111111"},
          {"owner", {{"__typename", "AddressOwner"}, {"address", {{"address", owner()}}}}},
          {"asMoveObject", {{"contents", {{"type", {{"repr", coinType}}}, {"json", {{"balance", std::move(balance)}}}}}}}};
}

json data(json d) { return testing::body(json{{"data", std::move(d)}}.dump()); }

// Each operation's well-formed reply, by operation name.
json goodOps() {
  return {{"SuiGasInputs", data({{"object", coin()}, {"epoch", {{"referenceGasPrice", "1000"}}}})},
          {"SuiCoinBalance", data({{"object", coin()}})},
          {"SuiBalance", data({{"address", {{"balance", {{"totalBalance", "5000000000"}}}}}})},
          {"SuiExecute", data({{"executeTransaction", {{"effects", {{"digest", "x"}, {"status", "SUCCESS"}}}}}})}};
}
json opWith(const std::string& op, json fault) {
  json ops = goodOps();
  ops[op] = std::move(fault);
  return {{"mode", "graphql"}, {"ops", ops}, {"default", testing::status(400, "unknown operation")}};
}
json coinWith(const std::string& field, json value) {
  json c = coin();
  c[field] = std::move(value);
  return opWith("SuiGasInputs", data({{"object", c}, {"epoch", {{"referenceGasPrice", "1000"}}}}));
}

std::vector<FaultCase> transport(const std::string& op, const std::string& prefix) {
  auto cases = testing::transportFaults(
      prefix, [&](json f) { return opWith(op, std::move(f)); }, goodOps()[op]["body"].get<std::string>(), true);
  cases.push_back({"errors reply",
                   opWith(op, testing::body(R"({"data":null,"errors":[{"message":"Request timed out"},{"message":"again"}]})")),
                   prefix, "Request timed out; again", true});
  cases.push_back({"no data", opWith(op, testing::body(R"({"result":1})")), prefix, "graphql: reply has no data", true});
  cases.push_back({"array", opWith(op, testing::body("[]")), prefix, "graphql: reply is not a JSON object", true});
  return cases;
}

bool isSubmission(const json& request) {
  return request["body"].get<std::string>().find("mutation SuiExecute") != std::string::npos;
}

std::optional<Error> errorOf(const auto& result) {
  return result ? std::nullopt : std::optional<Error>(result.error());
}

// Sui's requests run under the caller's context alone; a half-second deadline
// stands for the user's Stop.
template <class Call>
std::optional<Error> within(std::chrono::milliseconds limit, Call call) {
  auto [ctx, release] = Context::withTimeout(Context::background(), limit);
  auto err = errorOf(call(ctx));
  release();
  return err;
}

FaultOp suiOp(std::string name, std::unique_ptr<SuiTransferSender>& sender,
              std::function<std::optional<Error>()> run) {
  return FaultOp{.name = std::move(name),
                 .path = "/graphql",
                 .prepare =
                     [&sender](const std::string& url) {
                       auto s = NewSuiTransferSender(url, key, "0x5", 1000);
                       ASSERT_TRUE(s) << s.error().message();
                       sender = std::move(*s);
                     },
                 .run = [run](const std::string&) { return run(); },
                 .healthy = {{"mode", "graphql"}, {"ops", goodOps()}},
                 .bound = 500ms,
                 .isSubmission = isSubmission};
}

TEST(SuiFaults, SendSubmitsAtMostOnce) {
  std::unique_ptr<SuiTransferSender> sender;
  const FaultOp op = suiOp("Sui send", sender, [&] {
    return within(500ms, [&](const Context& ctx) { return sender->Send(ctx, "0x" + std::string(63, '0') + "2"); });
  });
  const std::string build = "构造 SUI 交易失败: ";
  const std::string exec = "SUI 交易发送失败: ";
  auto cases = transport("SuiGasInputs", build);
  auto sent = transport("SuiExecute", exec);
  cases.insert(cases.end(), sent.begin(), sent.end());
  const std::vector<FaultCase> shapes = {
      {"refused", nullptr, build, "Couldn't connect to server"},
      {"no such coin", opWith("SuiGasInputs", data({{"object", nullptr}, {"epoch", {{"referenceGasPrice", "1"}}}})),
       build, "coin object not found", true},
      {"version as words", coinWith("version", "seven"), build, "invalid object version", true},
      {"negative version", coinWith("version", -7), build, "invalid object version", true},
      {"version beyond 64 bits", coinWith("version", "18446744073709551616"), build, "invalid object version", true},
      {"digest a number", coinWith("digest", 5), build, "incomplete object reference", true},
      {"no owner", coinWith("owner", nullptr), build, "coin is not owned by an address", true},
      {"another owner", coinWith("owner", {{"__typename", "AddressOwner"}, {"address", {{"address", "0x9"}}}}), build,
       "coin is not owned by the sender", true},
      {"negative gas price",
       opWith("SuiGasInputs", data({{"object", coin()}, {"epoch", {{"referenceGasPrice", "-1000"}}}})), build,
       "invalid reference gas price", true},
      {"status a number",
       opWith("SuiExecute", data({{"executeTransaction", {{"effects", {{"digest", "x"}, {"status", 1}}}}}})), exec,
       "execution result has no digest or status", true},
      {"effects a list", opWith("SuiExecute", data({{"executeTransaction", {{"effects", json::array()}}}})), exec,
       "execution result has no digest or status", true},
      {"no effects", opWith("SuiExecute", data({{"executeTransaction", {{"effects", nullptr}}}})), exec,
       "execution result has no effects", true},
  };
  cases.insert(cases.end(), shapes.begin(), shapes.end());
  testing::runFaultCases(op, cases);
}

FaultOp preflightOp(std::unique_ptr<SuiTransferSender>& sender, std::chrono::milliseconds limit = 500ms) {
  return suiOp("Sui preflight", sender, [&sender, limit] {
    return within(limit, [&](const Context& ctx) { return sender->Preflight(ctx, {"0x2"}); });
  });
}

TEST(SuiFaults, Preflight) {
  std::unique_ptr<SuiTransferSender> sender;
  const FaultOp op = preflightOp(sender);
  const std::string balance = "获取 SUI 余额失败: ";
  const std::string coinPrefix = "获取 SUI Gas/Coin 对象余额失败: ";
  auto cases = transport("SuiBalance", balance);
  auto coinCases = transport("SuiCoinBalance", coinPrefix);
  cases.insert(cases.end(), coinCases.begin(), coinCases.end());
  auto balanceOf = [](json total) {
    return opWith("SuiBalance", data({{"address", {{"balance", {{"totalBalance", std::move(total)}}}}}}));
  };
  auto coinOf = [](json b) { return opWith("SuiCoinBalance", data({{"object", coin(std::move(b))}})); };
  const std::vector<FaultCase> shapes = {
      {"refused", nullptr, balance, "Couldn't connect to server"},
      {"negative balance", balanceOf("-5"), "解析 SUI 余额失败", "", true},
      {"balance a number", balanceOf(5), "解析 SUI 余额失败", "", true},
      {"balance in exponent form", balanceOf("5e9"), "解析 SUI 余额失败", "", true},
      {"no address", opWith("SuiBalance", data({{"address", nullptr}})), "解析 SUI 余额失败", "", true},
      {"no coin", opWith("SuiCoinBalance", data({{"object", nullptr}})), coinPrefix, "coin object not found", true},
      {"negative coin balance", coinOf(-1), coinPrefix, "invalid coin balance", true},
      {"coin balance beyond 64 bits", coinOf("18446744073709551616"), coinPrefix, "invalid coin balance", true},
      {"fractional coin balance", coinOf(1.5), coinPrefix, "invalid coin balance", true},
      {"no coin balance", coinOf(nullptr), coinPrefix, "invalid coin balance", true},
  };
  cases.insert(cases.end(), shapes.begin(), shapes.end());
  testing::runFaultCases(op, cases);
}

TEST(SuiFaults, SelfSignedCertificateIsRefused) {
  std::unique_ptr<SuiTransferSender> sender;
  // A TLS handshake on a busy machine can take longer than the fault bounds.
  testing::expectCertificateRefused(preflightOp(sender, 10s), "获取 SUI 余额失败: POST https://");
}

}  // namespace
}  // namespace velkor
