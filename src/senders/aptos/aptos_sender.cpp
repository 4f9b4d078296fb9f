#include "senders/aptos/aptos_sender.h"

#include <algorithm>
#include <cctype>

#include "core/chain.h"
#include "send/estimate.h"
#include "senders/aptos/aptos_key.h"
#include "wallet/key_forms.h"

namespace velkor {
namespace {

using namespace std::chrono_literals;

// Short, so that a transaction the node lost is soon past its expiration and
// settled as not executed, and the sequence numbers behind it free again.
constexpr std::uint64_t expirationSeconds = 60;
// The mempool holds at most 100 uncommitted transactions of one account
// (capacity_per_user) and refuses the rest.
constexpr std::size_t mempoolPerAccount = 100;
// Submissions run side by side and may reach the node out of order; one that
// arrives before the number below it waits in the mempool and is found
// pending, so the next look should come soon after.
constexpr auto pollInterval = 100ms;

bool sameHash(const std::string& a, const std::string& b) {
  return std::ranges::equal(a, b, [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

}  // namespace

AptosTransferSender::AptosTransferSender(std::unique_ptr<AptosRestClient> client, AptosAccount acct,
                                         std::uint64_t amount)
    : client(std::move(client)), acct(std::move(acct)), amount(amount) {}

Result<std::unique_ptr<AptosTransferSender>> NewAptosTransferSender(const std::string& rpcURL,
                                                                    const std::string& privateKey,
                                                                    std::uint64_t amount,
                                                                    std::chrono::milliseconds requestLimit) {
  auto seed = parseAptosSenderKey(privateKey);
  if (!seed) return fail(wrap("APTOS 私钥解析失败", seed.error()));
  AptosAccount acct{.seed = std::move(*seed)};
  acct.publicKey = ed25519PublicFromSeed(acct.seed.value());
  acct.address = aptosAddressBytes(acct.publicKey);

  auto client = AptosRestClient::connect(rpcURL, requestLimit);
  if (!client) return fail(wrap("连接 APTOS RPC 失败", client.error()));
  return std::make_unique<AptosTransferSender>(std::move(*client), std::move(acct), amount);
}

PipelineShape AptosTransferSender::Shape() const {
  return {.recipientsPerTransaction = sendBatchSize,
          .maxInFlight = mempoolPerAccount,
          .statusBatch = 1,
          .pollInterval = pollInterval,
          .batchLines = true,
          .sequenced = true};
}

std::string AptosTransferSender::SenderAddress() { return aptosAddressDisplay(acct.address); }

Result<> AptosTransferSender::CheckRecipient(const std::string& to) const {
  if (auto recipient = parseAptosRecipient(to); !recipient) return fail(recipient.error());
  return {};
}

Result<> AptosTransferSender::readAccount(const Context& ctx, const std::string& what) {
  auto info = client->ledgerInfo(ctx);
  if (!info) return fail(wrap(what, info.error()));
  ledger = *info;
  ledgerReadAt = std::chrono::steady_clock::now();
  auto sequence = client->sequenceNumber(ctx, acct.address);
  if (!sequence) return fail(wrap(what, sequence.error()));
  committed = *sequence;
  nextSequence = *sequence;
  quote.reset();
  return {};
}

Result<BigInt> AptosTransferSender::Start(const Context& ctx) {
  if (auto read = readAccount(ctx, "获取 APTOS 账户状态失败"); !read) return fail(read.error());
  auto balance = client->balance(ctx, acct.address);
  if (!balance) return fail(wrap("获取 APTOS 余额失败", balance.error()));
  return balance;
}

std::uint64_t AptosTransferSender::expiration() const {
  const auto since = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - ledgerReadAt);
  return ledger.ledgerSeconds + static_cast<std::uint64_t>(since.count()) + expirationSeconds;
}

Result<AptosEntryFunction> AptosTransferSender::payloadFor(std::span<const std::string> recipients) const {
  if (recipients.empty()) return fail("APTOS 接收地址不能为空");
  std::vector<AptosAddress> addresses;
  addresses.reserve(recipients.size());
  for (const auto& r : recipients) {
    auto a = parseAptosRecipient(r);
    if (!a) return fail(a.error());
    addresses.push_back(*a);
  }
  return batchTransferPayload(addresses, amount);
}

Result<AptosSimulatedGas> AptosTransferSender::simulate(const Context& ctx, const AptosEntryFunction& payload) {
  const AptosRawTransaction simulation{acct.address, committed, payload, 0, 0, expiration(), ledger.chainId};
  auto simulated = client->simulate(ctx, encodeSignedTransaction(simulation, acct.publicKey, Ed25519Signature{}));
  if (!simulated) return fail(wrap("模拟 APTOS 交易失败", simulated.error()));
  if (simulated->empty()) return fail("模拟 APTOS 交易失败: node returned no simulated transaction");
  return simulated->front();
}

Result<AptosGasQuote> AptosTransferSender::quoteFor(const Context& ctx, std::size_t recipients) {
  auto gas = simulate(ctx, batchTransferPayload(aptosUnusedAddresses(acct.address, recipients), amount));
  if (!gas) return fail(gas.error());
  // A transfer the simulation saw fail would commit as a failure and burn
  // its gas; its VM status tells why (and may say the balance is short).
  if (!gas->success) return fail("APTOS 交易模拟失败，未提交: " + gas->vmStatus);
  return AptosGasQuote(*gas, recipients);
}

Result<std::unique_ptr<SignedTransaction>> AptosTransferSender::Sign(const Context& ctx,
                                                                     std::span<const std::string> recipients) {
  auto payload = payloadFor(recipients);
  if (!payload) return fail(payload.error());
  if (!quote) {
    auto made = quoteFor(ctx, recipients.size());
    if (!made) return fail(made.error());
    quote = *made;
  }
  const AptosRawTransaction txn{acct.address,       nextSequence, std::move(*payload), quote->maxGas(recipients.size()),
                                quote->unitPrice(), expiration(), ledger.chainId};
  auto tx = std::make_unique<AptosSignedTransfer>();
  tx->bytes = encodeSignedTransaction(txn, acct.publicKey, ed25519Sign(acct.seed.value(), aptosSigningMessage(txn)));
  tx->id = aptosTransactionHash(tx->bytes);
  tx->sequenceNumber = txn.sequenceNumber;
  tx->expirationSecs = txn.expirationTimestampSecs;
  tx->maxSpend = BigInt(amount) * recipients.size() + quote->maxFee(recipients.size());
  ++nextSequence;
  return tx;
}

SubmitOutcome AptosTransferSender::Submit(const Context& ctx, const SignedTransaction& tx) {
  const auto& transfer = static_cast<const AptosSignedTransfer&>(tx);
  auto hash = client->submit(ctx, transfer.bytes);
  if (!hash) {
    // A request cut short may have reached the node: its hash settles it.
    const bool mayHaveArrived = hash.error().kind() == ErrorKind::NoReply || hash.error().isCancellation();
    return {.state = mayHaveArrived ? SubmitState::NoReply : SubmitState::Refused,
            .error = wrap("APTOS 交易发送失败", hash.error())};
  }
  // A node that names another hash took something, but its word says nothing
  // of our bytes: the transaction stays open and our own hash settles it.
  if (!sameHash(*hash, transfer.id)) {
    return {.state = SubmitState::NoReply,
            .error = Error("APTOS 交易发送失败: node reported hash " + *hash + " for signed transaction " + transfer.id)};
  }
  return {.state = SubmitState::Accepted};
}

Result<std::vector<TxEvidence>> AptosTransferSender::Status(const Context& ctx,
                                                            std::span<const SignedTransaction* const> txs) {
  std::vector<TxEvidence> out;
  out.reserve(txs.size());
  for (const SignedTransaction* tx : txs) {
    const auto& transfer = static_cast<const AptosSignedTransfer&>(*tx);
    auto found = aptosEvidence(ctx, *client, transfer);
    if (!found) return fail(found.error());
    out.push_back(std::move(*found));
  }
  return out;
}

Result<SendEstimate> AptosTransferSender::Preflight(const Context& ctx, const std::vector<std::string>& recipients) {
  auto balance = client->balance(ctx, acct.address);
  if (!balance) return fail(wrap("获取 APTOS 余额失败", balance.error()));
  if (recipients.empty()) return fail("接收地址文件没有有效地址");

  const std::size_t n = recipients.size();
  auto payload = payloadFor(std::span(recipients).first(std::min<std::size_t>(n, sendBatchSize)));
  if (!payload) return fail(payload.error());
  if (auto read = readAccount(ctx, "构造 APTOS 模拟交易失败"); !read) return fail(read.error());
  auto simulated = simulate(ctx, *payload);
  if (!simulated) return fail(simulated.error());
  const AptosSimulatedGas& gas = *simulated;
  const SendCost cost{.amount = amount,
                      .recipients = n,
                      .feePerTransaction = BigInt(gas.gasUsed) * BigInt(gas.gasUnitPrice),
                      .transactions = transactionsFor(n, sendBatchSize)};
  const int decimals = Decimals(ChainAptos);

  SendEstimate e;
  e.Address = aptosAddressDisplay(acct.address);
  e.FeeLabel = "预估手续费(按每批模拟 x 批次数)";
  e.RequiredLabel = "预计至少需要";
  if (!gas.success) {  // the first batch would fail: no fee to show, and no go
    fillEstimateWithoutFee(e, *balance, cost, decimals, gas.vmStatus);
    return e;
  }
  fillEstimate(e, *balance, cost, decimals);
  e.RawDisplay = "单批模拟: GasUsed=" + std::to_string(gas.gasUsed) + ", GasUnitPrice=" +
                 std::to_string(gas.gasUnitPrice) + ", MaxGasAmount=" + std::to_string(gas.maxGasAmount) +
                 ", 单批手续费=" + formatBigIntUnits(cost.feePerTransaction, decimals) +
                 ", 批次数=" + std::to_string(cost.transactions);
  return e;
}

}  // namespace velkor
