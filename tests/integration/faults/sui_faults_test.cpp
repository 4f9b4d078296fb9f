// The Sui sender against a GraphQL service that refuses, hangs, trickles,
// fails or answers with data of the wrong shape, at every step of a payment
// (Start, Sign, Submit, Status) and of the preflight.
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

json effects(json status = "SUCCESS") {
  return {{"digest", "x"},
          {"status", std::move(status)},
          {"gasEffects", {{"gasSummary", {{"computationCost", 1000000}, {"storageCost", 1976000}, {"storageRebate", 978120}}}}}};
}

json effectsWith(const json& patch) {
  json e = effects();
  e.merge_patch(patch);
  return e;
}

// Each operation's well-formed reply, by operation name.
json goodOps() {
  return {{"SuiGasInputs", data({{"object", coin()}, {"epoch", {{"referenceGasPrice", "1000"}}}})},
          {"SuiBalance", data({{"address", {{"balance", {{"totalBalance", "5000000000"}}}}}})},
          {"SuiSimulate", data({{"simulateTransaction", {{"effects", effects()}}}})},
          {"SuiExecute", data({{"executeTransaction", {{"effects", effects()}}}})},
          {"SuiTransaction", data({{"transaction", {{"effects", effects()}}}})}};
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

void append(std::vector<FaultCase>& to, const std::vector<FaultCase>& more) { to.insert(to.end(), more.begin(), more.end()); }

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

FaultOp suiOp(std::string name, std::unique_ptr<SuiSender>& sender, std::function<std::optional<Error>()> run) {
  return FaultOp{.name = std::move(name),
                 .path = "/graphql",
                 .prepare =
                     [&sender](const std::string& url) {
                       auto s = NewSuiSender(url, key, "0x5", 1000);
                       ASSERT_TRUE(s) << s.error().message();
                       sender = std::move(*s);
                     },
                 .run = [run](const std::string&) { return run(); },
                 .healthy = {{"mode", "graphql"}, {"ops", goodOps()}},
                 .bound = 500ms,
                 .isSubmission = isSubmission};
}

const std::vector<std::string> oneRecipient = {"0x" + std::string(63, '0') + "2"};

// Start, Sign and Submit of one payment; the first error, where Submit's is
// the one its outcome carries (left open or refused).
std::optional<Error> payOnce(SuiSender& sender, const Context& ctx) {
  if (auto start = sender.Start(ctx); !start) return start.error();
  auto tx = sender.Sign(ctx, oneRecipient);
  if (!tx) return tx.error();
  const SubmitOutcome out = sender.Submit(ctx, **tx);
  if (out.evidence && out.evidence->reason) return out.evidence->reason;
  return out.error;
}

TEST(SuiFaults, APaymentSubmitsAtMostOnce) {
  std::unique_ptr<SuiSender> sender;
  const FaultOp op = suiOp("Sui payment", sender, [&] {
    return within(500ms, [&](const Context& ctx) -> Result<> {
      if (auto err = payOnce(*sender, ctx)) return fail(*err);
      return {};
    });
  });
  const std::string build = "构造 SUI 交易失败: ";
  const std::string simulate = "SUI 交易模拟失败: ";
  const std::string exec = "SUI 交易发送失败: ";
  auto cases = transport("SuiGasInputs", build);
  append(cases, transport("SuiSimulate", simulate));
  append(cases, transport("SuiExecute", exec));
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
      {"simulation without a gas summary",
       opWith("SuiSimulate", data({{"simulateTransaction", {{"effects", {{"digest", "x"}, {"status", "SUCCESS"}}}}}})),
       simulate, "simulation has no gas summary", true},
      {"simulated cost a word",
       opWith("SuiSimulate", data({{"simulateTransaction", {{"effects", effectsWith(
           {{"gasEffects", {{"gasSummary", {{"storageCost", "much"}}}}}})}}}})),
       simulate, "invalid gas summary", true},
      {"status a number", opWith("SuiExecute", data({{"executeTransaction", {{"effects", effects(1)}}}})), exec,
       "execution result has no digest or status", true},
      {"effects a list", opWith("SuiExecute", data({{"executeTransaction", {{"effects", json::array()}}}})), exec,
       "execution result has no digest or status", true},
      {"no effects", opWith("SuiExecute", data({{"executeTransaction", {{"effects", nullptr}}}})), exec,
       "execution result has no effects", true},
  };
  append(cases, shapes);
  testing::runFaultCases(op, cases);
}

// A look at a payment's digest that gets no usable answer gives no evidence.
TEST(SuiFaults, AStatusLookGivesNoEvidenceFromABrokenAnswer) {
  // A payment signed while the service answers well.
  auto& peer = testing::FaultPeer::shared();
  peer.set({{"mode", "graphql"}, {"ops", goodOps()}});
  auto signer = NewSuiSender(peer.url("/graphql"), key, "0x5", 1000);
  ASSERT_TRUE(signer.has_value());
  ASSERT_TRUE((*signer)->Start(Context::background()).has_value());
  auto payment = (*signer)->Sign(Context::background(), oneRecipient);
  ASSERT_TRUE(payment.has_value()) << payment.error().message();

  std::unique_ptr<SuiSender> sender;
  const FaultOp op = suiOp("Sui status", sender, [&] {
    return within(500ms, [&](const Context& ctx) -> Result<> {
      const SignedTransaction* txs[] = {payment->get()};
      if (auto found = sender->Status(ctx, txs); !found) return fail(found.error());
      return {};
    });
  });
  const std::string look = "SUI 交易查询失败: ";
  auto cases = transport("SuiTransaction", look);
  const std::vector<FaultCase> shapes = {
      {"refused", nullptr, look, "Couldn't connect to server"},
      {"another digest",
       opWith("SuiTransaction", data({{"transaction", {{"effects", effectsWith({{"digest", "y"}})}}}})),
       look, "effects name another digest", true},
      {"an unknown status", opWith("SuiTransaction", data({{"transaction", {{"effects", effects("PENDING")}}}})), look,
       "unknown execution status", true},
  };
  append(cases, shapes);
  testing::runFaultCases(op, cases);
}

FaultOp preflightOp(std::unique_ptr<SuiSender>& sender, std::chrono::milliseconds limit = 500ms) {
  return suiOp("Sui preflight", sender, [&sender, limit] {
    return within(limit, [&](const Context& ctx) { return sender->Preflight(ctx, oneRecipient); });
  });
}

TEST(SuiFaults, Preflight) {
  std::unique_ptr<SuiSender> sender;
  const FaultOp op = preflightOp(sender);
  const std::string balance = "获取 SUI 余额失败: ";
  const std::string coinPrefix = "获取 SUI Gas/Coin 对象余额失败: ";
  auto cases = transport("SuiBalance", balance);
  append(cases, transport("SuiGasInputs", coinPrefix));
  auto balanceOf = [](json total) {
    return opWith("SuiBalance", data({{"address", {{"balance", {{"totalBalance", std::move(total)}}}}}}));
  };
  auto coinOf = [](json b) {
    return opWith("SuiGasInputs", data({{"object", coin(std::move(b))}, {"epoch", {{"referenceGasPrice", "1000"}}}}));
  };
  const std::vector<FaultCase> shapes = {
      {"refused", nullptr, balance, "Couldn't connect to server"},
      {"negative balance", balanceOf("-5"), "解析 SUI 余额失败", "", true},
      {"balance a number", balanceOf(5), "解析 SUI 余额失败", "", true},
      {"balance in exponent form", balanceOf("5e9"), "解析 SUI 余额失败", "", true},
      {"no address", opWith("SuiBalance", data({{"address", nullptr}})), "解析 SUI 余额失败", "", true},
      {"no coin", opWith("SuiGasInputs", data({{"object", nullptr}})), coinPrefix, "coin object not found", true},
      {"negative coin balance", coinOf(-1), coinPrefix, "invalid coin balance", true},
      {"coin balance beyond 64 bits", coinOf("18446744073709551616"), coinPrefix, "invalid coin balance", true},
      {"fractional coin balance", coinOf(1.5), coinPrefix, "invalid coin balance", true},
      {"no coin balance", coinOf(nullptr), coinPrefix, "invalid coin balance", true},
      {"simulation hangs", opWith("SuiSimulate", testing::hang()), "SUI 交易模拟失败: ", "context deadline exceeded",
       true},
  };
  append(cases, shapes);
  testing::runFaultCases(op, cases);
}

TEST(SuiFaults, SelfSignedCertificateIsRefused) {
  std::unique_ptr<SuiSender> sender;
  // A TLS handshake on a busy machine can take longer than the fault bounds.
  testing::expectCertificateRefused(preflightOp(sender, 10s), "获取 SUI 余额失败: POST https://");
}

}  // namespace
}  // namespace velkor
