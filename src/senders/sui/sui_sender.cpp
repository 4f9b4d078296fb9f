#include "senders/sui/sui_sender.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <string_view>

#include "codec/base64.h"
#include "codec/hex_address.h"
#include "core/text.h"
#include "send/amount.h"
#include "send/chain.h"
#include "send/estimate.h"
#include "send/send_errors.h"
#include "senders/sui/sui_gas.h"
#include "senders/sui/sui_graphql.h"
#include "senders/sui/sui_key.h"
#include "senders/sui/sui_signing.h"
#include "wallet/key_forms.h"

namespace velkor {
namespace {

// One payment per log batch (a SplitCoins takes up to 511 amounts).
constexpr std::size_t recipientsPerPayment = sendBatchSize;
// One payment at a time: every payment spends the one named coin, and the
// coin version the next one names comes from the effects of the one before.
constexpr std::size_t paymentsInFlight = 1;
// A Sui transaction has no expiry here, so a payment whose outcome is still
// open is waited for this long once nothing new is to be sent, then reported
// unknown under its digest.
constexpr std::chrono::minutes settleBound{2};

std::string insufficient() { return Label(ChainSui) + " 余额不足，无法继续发送"; }

// The service's text in lower case without spaces or underscores, so that
// "Insufficient Gas." and JSON-RPC's "InsufficientGas" read the same.
std::string folded(std::string_view serviceText) {
  std::string out;
  for (const char c : serviceText) {
    if (c != ' ' && c != '_') out.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  }
  return out;
}

bool outOfGas(std::string_view serviceText) { return folded(serviceText).contains("insufficientgas"); }

// The service's texts for a coin that cannot pay the transfers or their gas:
// an execution or simulation that failed on the coin's balance or on gas, and
// a request refused because the coin holds less than the gas budget. Every
// later payment from the coin would meet the same end.
bool coinRanDry(std::string_view serviceText) {
  const std::string text = folded(serviceText);
  return text.contains("insufficientcoinbalance") || text.contains("insufficientgas") ||
         (text.contains("balanceofgasobject") && text.contains("islowerthantheneededamount"));
}

// `cause` under `what`; fatal when the coin ran dry.
Error failure(std::string_view what, const Error& cause) {
  Error err = wrap(what, cause);
  if (!coinRanDry(cause.message())) return err;
  return newFatalSendError(insufficient(), err);
}

std::string sui(const BigInt& mist) { return formatBigIntUnits(mist, Decimals(ChainSui)) + " SUI"; }

// A payment whose gas would pass the cap: every later one would ask as much.
Error aboveCap(const std::optional<BigInt>& budget) {
  const std::string asked = budget ? " " + sui(*budget) + " " : "";
  return newFatalSendError("SUI 交易 gas 预算" + asked + "超过上限 " + sui(suiGasBudgetCap) + "，已拒绝发送");
}

// The budget a payment is signed with, from the simulation of its bytes
// under `simulatedBudget`; refused when the simulation failed or the budget
// passes the cap.
Result<std::uint64_t> budgetFrom(const SuiEffects& simulated, std::uint64_t simulatedBudget) {
  if (!simulated.success) {
    if (simulatedBudget == suiGasBudgetCap && outOfGas(simulated.errorMessage)) return fail(aboveCap(std::nullopt));
    return fail(failure("SUI 交易模拟失败", Error(simulated.errorMessage)));
  }
  const BigInt budget = suiGasBudgetFor(*simulated.gas);
  if (budget > suiGasBudgetCap) return fail(aboveCap(budget));
  return budget.convert_to<std::uint64_t>();
}

Result<SuiAddress> parseRecipient(std::string_view to) {
  auto address = parseFullHexAddress(trimSpace(to));
  if (!address) return fail(wrap("SUI 接收地址格式错误", address.error()));
  return *address;
}

Result<std::vector<SuiAddress>> parseRecipients(std::span<const std::string> recipients) {
  std::vector<SuiAddress> out;
  for (const auto& to : recipients) {
    auto address = parseRecipient(to);
    if (!address) return fail(address.error());
    out.push_back(*address);
  }
  return out;
}

bool mayHaveRun(const Error& err) { return err.kind() == ErrorKind::NoReply || err.isCancellation(); }

// A signed payment and what settling it needs.
class SuiSignedPayment final : public SignedTransaction {
 public:
  std::string bytesBase64;
  std::string signature;
  BigInt paid;  // every amount together
  std::uint64_t budget = 0;
};

}  // namespace

Result<std::unique_ptr<SuiSender>> NewSuiSender(const std::string& rpcURL, const std::string& privateKey,
                                                const std::string& suiObjectID, std::uint64_t amount) {
  auto seed = parseSuiPrivateSeed(privateKey);
  if (!seed) return fail(seed.error());
  const std::string_view objectID = trimSpace(suiObjectID);
  if (objectID.empty()) {
    return fail("SUI 发送必须填写 Gas/Coin 对象ID");
  }
  auto client = GraphQLClient::open(rpcURL);
  if (!client) {
    return fail(client.error());
  }
  std::unique_ptr<SuiSender> sender(
      new SuiSender(std::move(*client), std::move(*seed), std::string(objectID), amount));
  return sender;
}

SuiSender::SuiSender(std::unique_ptr<GraphQLClient> client, Secret<Ed25519Seed> seed, std::string suiObjectID,
                     std::uint64_t amount)
    : client_(std::move(client)),
      seed_(std::move(seed)),
      address_(suiAddressBytes(ed25519PublicFromSeed(seed_.value()))),
      suiObjectID_(std::move(suiObjectID)),
      amount_(amount) {}

std::string SuiSender::SenderAddress() { return suiAddressText(address_); }

Result<> SuiSender::CheckRecipient(const std::string& to) const {
  if (auto recipient = parseRecipient(to); !recipient) return fail(recipient.error());
  return {};
}

PipelineShape SuiSender::Shape() const {
  PipelineShape shape;
  shape.recipientsPerTransaction = recipientsPerPayment;
  shape.maxInFlight = paymentsInFlight;
  shape.settleBound = settleBound;
  shape.batchLines = true;
  shape.sequenced = false;
  return shape;
}

Result<BigInt> SuiSender::Start(const Context& ctx) {
  auto inputs = fetchSuiGasInputs(ctx, *client_, suiObjectID_, address_);
  if (!inputs) return fail(wrap("构造 SUI 交易失败", inputs.error()));
  coin_.adopt(inputs->coin);
  gasPrice_ = inputs->gasPrice;
  return BigInt(inputs->coin.balance);
}

Result<SuiGasInputs> SuiSender::gasInputs(const Context& ctx) {
  if (auto coin = coin_.current()) return SuiGasInputs{*coin, gasPrice_};
  auto inputs = fetchSuiGasInputs(ctx, *client_, suiObjectID_, address_);
  if (!inputs) return fail(wrap("构造 SUI 交易失败", inputs.error()));
  coin_.adopt(inputs->coin);
  gasPrice_ = inputs->gasPrice;
  return SuiGasInputs{coin_.current().value_or(inputs->coin), gasPrice_};
}

Result<SuiPayment> SuiSender::pricedPayment(const Context& ctx, const std::vector<SuiAddress>& recipients,
                                            const SuiGasInputs& inputs) {
  const BigInt amounts = BigInt(amount_) * recipients.size();
  if (BigInt(inputs.coin.balance) <= amounts) {
    return fail(newFatalSendError(insufficient(), Error("Gas/Coin 对象余额 " + sui(inputs.coin.balance) +
                                                       " 不足以支付本批转账 " + sui(amounts))));
  }
  // The simulation runs under the most the coin can hold beside the amounts,
  // up to the cap: a budget it cannot hold would fail the split.
  const BigInt room = BigInt(inputs.coin.balance) - amounts;
  SuiPayment payment{
      .sender = address_,
      .recipients = recipients,
      .amount = amount_,
      .gasCoin = inputs.coin.ref,
      .gasPrice = inputs.gasPrice,
      .gasBudget = room < suiGasBudgetCap ? room.convert_to<std::uint64_t>() : suiGasBudgetCap,
  };
  auto simulated = simulateSuiTransaction(ctx, *client_, base64Encode(encodeSuiPayment(payment)));
  if (!simulated) {
    if (!mayHaveRun(simulated.error())) coin_.markStale();
    return fail(failure("SUI 交易模拟失败", simulated.error()));
  }
  auto budget = budgetFrom(*simulated, payment.gasBudget);
  if (!budget) return fail(budget.error());
  payment.gasBudget = *budget;
  return payment;
}

Result<std::unique_ptr<SignedTransaction>> SuiSender::Sign(const Context& ctx,
                                                           std::span<const std::string> recipients) {
  auto to = parseRecipients(recipients);
  if (!to) return fail(to.error());
  auto inputs = gasInputs(ctx);
  if (!inputs) return fail(inputs.error());
  auto payment = pricedPayment(ctx, *to, *inputs);
  if (!payment) return fail(payment.error());

  const Bytes bytes = encodeSuiPayment(*payment);
  auto tx = std::make_unique<SuiSignedPayment>();
  tx->id = suiTransactionDigest(bytes);
  tx->bytesBase64 = base64Encode(bytes);
  tx->signature = suiSignTransaction(seed_.value(), bytes);
  tx->paid = BigInt(amount_) * to->size();
  tx->budget = payment->gasBudget;
  tx->maxSpend = tx->paid + payment->gasBudget;
  return std::unique_ptr<SignedTransaction>(std::move(tx));
}

TxEvidence SuiSender::evidenceOf(const SignedTransaction& tx, const SuiEffects& effects) {
  const auto& payment = static_cast<const SuiSignedPayment&>(tx);
  coin_.settle(effects, payment.paid, payment.budget);
  if (effects.success) return {TxState::Paid, std::nullopt, std::nullopt};
  return {TxState::Failed, failure("SUI 交易发送失败", Error(effects.errorMessage)), std::nullopt};
}

SubmitOutcome SuiSender::Submit(const Context& ctx, const SignedTransaction& tx) {
  const auto& payment = static_cast<const SuiSignedPayment&>(tx);
  auto executed = executeSuiTransaction(ctx, *client_, payment.bytesBase64, payment.signature);
  if (!executed && mayHaveRun(executed.error())) {
    return {SubmitState::NoReply, wrap("SUI 交易发送失败", executed.error()), std::nullopt};
  }
  if (!executed) {
    // Refused before execution: the coin stayed as it was, unless someone
    // else moved it on, which a fresh read shows.
    coin_.markStale();
    return {SubmitState::Refused, failure("SUI 交易发送失败", executed.error()), std::nullopt};
  }
  // Effects of another transaction say nothing of ours.
  if (executed->digest != tx.id) {
    return {SubmitState::NoReply, Error("SUI 交易发送失败: executed digest differs from the signed transaction"),
            std::nullopt};
  }
  return {SubmitState::Final, std::nullopt, evidenceOf(tx, *executed)};
}

Result<std::vector<TxEvidence>> SuiSender::Status(const Context& ctx, std::span<const SignedTransaction* const> txs) {
  std::vector<TxEvidence> out;
  for (const SignedTransaction* tx : txs) {
    auto found = fetchSuiTransaction(ctx, *client_, tx->id);
    if (!found) return fail(wrap("SUI 交易查询失败", found.error()));
    if (!*found) {
      out.push_back({TxState::NotFound, std::nullopt, std::nullopt});
    } else if ((*found)->digest != tx->id) {
      return fail("SUI 交易查询失败: effects name another digest");
    } else {
      out.push_back(evidenceOf(*tx, **found));
    }
  }
  return out;
}

Result<SendEstimate> SuiSender::Preflight(const Context& ctx, const std::vector<std::string>& recipients) {
  auto totalText = fetchSuiTotalBalance(ctx, *client_, address_);
  if (!totalText) return fail(wrap("获取 SUI 余额失败", totalText.error()));
  const auto total = parseDecimalDigits(*totalText);
  if (!total) return fail("解析 SUI 余额失败");
  auto inputs = fetchSuiGasInputs(ctx, *client_, suiObjectID_, address_);
  if (!inputs) return fail(wrap("获取 SUI Gas/Coin 对象余额失败", inputs.error()));

  const int decimals = Decimals(ChainSui);
  const std::size_t n = recipients.size();
  const BigInt balance(inputs->coin.balance);
  SendCost cost{.amount = amount_,
                .recipients = n,
                .feePerTransaction = 0,
                .transactions = transactionsFor(n, recipientsPerPayment)};

  SendEstimate est;
  est.Address = SenderAddress();
  est.FeeLabel = "预估手续费(按首批模拟的 gas 预算 x " + std::to_string(cost.transactions) + " 批，每批上限 " +
                 sui(suiGasBudgetCap) + ")";
  est.RawDisplay = "当前余额为 Gas/Coin 对象 " + suiObjectID_ + " 的余额；地址 SUI 总余额: " +
                   formatBigIntUnits(*total, decimals);

  // The first batch is simulated as it would be signed; every batch is
  // assumed to need its budget (a smaller last batch needs less). The coin
  // pays every amount and holds each batch's budget while it runs.
  if (n > 0) {
    auto first = parseRecipients(std::span(recipients).first(std::min(n, recipientsPerPayment)));
    if (!first) return fail(first.error());
    auto payment = pricedPayment(ctx, *first, *inputs);
    if (!payment && payment.error().isCancellation()) return fail(payment.error());
    if (!payment) {  // the first batch could not go: no fee to show, and no go
      const Error& why = payment.error().cause() ? *payment.error().cause() : payment.error();
      fillEstimateWithoutFee(est, balance, cost, decimals, why.message());
      return est;
    }
    cost.feePerTransaction = payment->gasBudget;
  }
  fillEstimate(est, balance, cost, decimals);
  return est;
}

}  // namespace velkor
