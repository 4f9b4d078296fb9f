#include "senders/sol/sol_sender.h"

#include <algorithm>
#include <string>

#include "codec/base58.h"
#include "send/amount.h"
#include "send/chain.h"
#include "send/estimate.h"
#include "send/send_errors.h"
#include "senders/sol/sol_evidence.h"
#include "senders/sol/sol_transaction.h"
#include "wallet/key_parse.h"

namespace velkor {
namespace {

using namespace std::chrono_literals;

// What one signature costs when the node cannot price the message.
constexpr std::uint64_t defaultFeePerTransaction = 5000;
// Solana sets no limit on an account's transactions in flight; the
// endpoint's rationing sets the pace. 16 transactions (320 transfers) are
// more than the public endpoint's 4 sendTransaction a second can take, keep
// some 300 transfers a second going at mainnet's second or so to
// confirmation, and bound what a Stop leaves to settle.
constexpr std::size_t maxTransactionsInFlight = 16;
// getSignatureStatuses takes at most 256 signatures a call.
constexpr std::size_t signatureStatusesLimit = 256;

Result<SolPubkey> decodePubkey(const std::string& text) {
  auto bytes = base58Decode(text);
  if (!bytes) return std::unexpected(bytes.error());
  if (bytes->size() != SolPubkey{}.size()) {
    return fail("invalid public key size, expected 32, got " + std::to_string(bytes->size()));
  }
  SolPubkey key;
  std::ranges::copy(*bytes, key.begin());
  return key;
}

Result<SolPubkey> parseRecipient(const std::string& to) {
  auto key = decodePubkey(to);
  if (!key) return fail(wrap("Sol 接收地址格式错误", key.error()));
  return key;
}

SubmitOutcome outcome(SubmitState state, const Error& err) { return {state, err, std::nullopt}; }

}  // namespace

Result<std::unique_ptr<SolSender>> NewSolSender(const std::string& rpcURL, const std::string& privateKey,
                                                std::uint64_t lamports, SolSenderLimits limits) {
  auto keypair = parseSolPrivateKey(privateKey);
  if (!keypair) return fail(wrap("Sol 私钥解析失败", keypair.error()));
  auto client = JsonRpcClient::open(rpcURL);
  if (!client) return std::unexpected(client.error());
  return std::unique_ptr<SolSender>(
      new SolSender(std::move(*client), std::move(keypair->seed), keypair->publicKey, lamports, limits));
}

SolSender::SolSender(std::unique_ptr<JsonRpcClient> client, Secret<Ed25519Seed> seed, const SolPubkey& publicKey,
                     std::uint64_t lamports, SolSenderLimits limits)
    : client(std::move(client)),
      seed(std::move(seed)),
      publicKey(publicKey),
      lamports(lamports),
      limits(limits),
      feePerTransaction(defaultFeePerTransaction) {}

std::string SolSender::SenderAddress() { return base58Encode(publicKey); }

Result<> SolSender::CheckRecipient(const std::string& to) const {
  if (auto recipient = parseRecipient(to); !recipient) return fail(recipient.error());
  return {};
}

PipelineShape SolSender::Shape() const {
  PipelineShape shape;
  shape.recipientsPerTransaction = solTransfersPerTransaction;
  shape.maxInFlight = maxTransactionsInFlight;
  shape.statusBatch = signatureStatusesLimit;
  shape.pollInterval = 500ms;
  shape.resendInterval = 2s;
  return shape;
}

// ---- reads ---------------------------------------------------------------

Result<SolBlockhash> SolSender::blockhash(const Context& ctx) {
  const auto now = Context::Clock::now();
  if (recent && now - recentReadAt < limits.blockhashReuse) return *recent;
  auto read = rpc().latestBlockhash(ctx);
  if (!read) return fail(wrap("获取最新 blockhash 失败", read.error()));
  recent = *read;
  recentReadAt = now;
  return *read;
}

Result<std::uint64_t> SolSender::transactionFee(const Context& ctx, const SolHash& recentHash) {
  // One signature prices every transaction of the run, whatever it pays.
  const SolInstruction transfer = solTransferInstruction(publicKey, publicKey, lamports);
  auto message = compileLegacyMessage(publicKey, {&transfer, 1}, recentHash);
  if (!message) return std::unexpected(message.error());
  auto fee = rpc().feeForMessage(ctx, message->serialize());
  if (!fee) return std::unexpected(fee.error());
  return fee->value_or(defaultFeePerTransaction);
}

Result<BigInt> SolSender::Start(const Context& ctx) {
  auto balance = rpc().balance(ctx, publicKey);
  if (!balance) return fail(wrap("获取 Sol 余额失败", balance.error()));
  recent.reset();
  auto hash = blockhash(ctx);
  if (!hash) return fail(hash.error());
  auto fee = transactionFee(ctx, hash->hash);
  if (!fee) return fail(wrap("获取 Sol 手续费失败", fee.error()));
  feePerTransaction = *fee;
  return BigInt(*balance);
}

// ---- signing -------------------------------------------------------------

Result<std::unique_ptr<SolSignedTransaction>> SolSender::signTransfers(const std::vector<SolPubkey>& payees,
                                                                       const SolBlockhash& recentHash) const {
  std::vector<SolInstruction> transfers;
  transfers.reserve(payees.size());
  for (const auto& to : payees) transfers.push_back(solTransferInstruction(publicKey, to, lamports));
  auto message = compileLegacyMessage(publicKey, transfers, recentHash.hash);
  if (!message) return fail(wrap("构造 Sol 交易失败", message.error()));
  auto signedTx = signLegacyTransaction(*message, [this](const SolPubkey& signer) -> const Ed25519Seed* {
    return signer == publicKey ? &seed.value() : nullptr;
  });
  if (!signedTx) return fail(wrap("Sol 交易签名失败", signedTx.error()));

  auto tx = std::make_unique<SolSignedTransaction>();
  tx->id = base58Encode(signedTx->signatures.front());
  tx->wire = signedTx->serialize();
  tx->lastValidBlockHeight = recentHash.lastValidBlockHeight;
  tx->accountKeys = std::move(message->accountKeys);
  tx->payees = payees;
  tx->maxSpend = BigInt(lamports) * payees.size() + feePerTransaction;
  return tx;
}

Result<std::unique_ptr<SignedTransaction>> SolSender::Sign(const Context& ctx,
                                                           std::span<const std::string> recipients) {
  if (recipients.empty() || recipients.size() > solTransfersPerTransaction) {
    return fail("构造 Sol 交易失败: " + std::to_string(recipients.size()) + " transfers, expected 1 to " +
                std::to_string(solTransfersPerTransaction));
  }
  std::vector<SolPubkey> payees;
  for (const auto& to : recipients) {
    auto key = parseRecipient(to);
    if (!key) return fail(key.error());
    payees.push_back(*key);
  }
  auto hash = blockhash(ctx);
  if (!hash) return fail(hash.error());
  auto tx = signTransfers(payees, *hash);
  if (!tx) return fail(tx.error());
  return std::unique_ptr<SignedTransaction>(std::move(*tx));
}

// ---- submission ----------------------------------------------------------

std::optional<std::size_t> SolSender::refusedRecipient(const SolSignedTransaction& tx,
                                                       const SolPreflightRefusal& refusal) const {
  switch (refusal.kind) {
    case SolPreflightRefusal::Kind::Instruction:  // one transfer per instruction, in order
      if (refusal.index < tx.payees.size()) return refusal.index;
      return std::nullopt;
    case SolPreflightRefusal::Kind::Account: {
      if (refusal.index >= tx.accountKeys.size()) return std::nullopt;
      const auto at = std::ranges::find(tx.payees, tx.accountKeys[refusal.index]);
      if (at == tx.payees.end()) return std::nullopt;
      return static_cast<std::size_t>(at - tx.payees.begin());
    }
    default:
      return std::nullopt;
  }
}

SubmitOutcome SolSender::Submit(const Context& ctx, const SignedTransaction& submitted) {
  const auto& tx = static_cast<const SolSignedTransaction&>(submitted);
  // Stopped before these bytes ever left: certainly not sent.
  if (auto ended = ctx.err(); ended && !tx.submitted) {
    return outcome(SubmitState::Refused, wrap("Sol 交易发送失败", *ended));
  }
  const bool resend = tx.submitted.exchange(true);
  auto sent = rpc().sendTransaction(ctx, tx.wire);
  if (sent) return {SubmitState::Accepted};

  const Error& answer = sent.error();
  const Error err = wrap("Sol 交易发送失败", answer);
  if (answer.kind() == ErrorKind::NoReply || answer.isCancellation()) return outcome(SubmitState::NoReply, err);
  const auto refusal = solPreflightRefusal(answer);
  using Kind = SolPreflightRefusal::Kind;
  if (refusal && refusal->kind == Kind::AlreadyProcessed) return {SubmitState::Accepted};
  // An earlier submission of these bytes may have been forwarded, and a node
  // that does not know the blockhash yet may learn it: only the evidence, up
  // to the blockhash's expiry, tells.
  if (resend || (refusal && refusal->kind == Kind::BlockhashNotFound)) return outcome(SubmitState::NoReply, err);
  // The sender out of coin or without an account stops the run.
  if (isFatalSendError(normalizeSendError(ChainSol, err))) return outcome(SubmitState::Refused, err);
  if (const auto which = refusal ? refusedRecipient(tx, *refusal) : std::nullopt) {
    return {SubmitState::Final, std::nullopt, TxEvidence{TxState::Failed, err, *which}};
  }
  return outcome(SubmitState::Refused, err);
}

// ---- evidence ------------------------------------------------------------

namespace {

Result<std::vector<nlohmann::json>> statusesOf(const Context& ctx, SolRpc rpc, const std::vector<std::string>& ids,
                                               bool searchHistory) {
  std::vector<nlohmann::json> out;
  for (std::size_t at = 0; at < ids.size(); at += signatureStatusesLimit) {
    const std::size_t n = std::min(signatureStatusesLimit, ids.size() - at);
    auto part = rpc.signatureStatuses(ctx, std::span(ids).subspan(at, n), searchHistory);
    if (!part) return fail(wrap("查询 Sol 交易状态失败", part.error()));
    out.insert(out.end(), part->begin(), part->end());
  }
  return out;
}

}  // namespace

Result<std::vector<TxEvidence>> SolSender::Status(const Context& ctx, std::span<const SignedTransaction* const> txs) {
  std::vector<std::string> ids;
  for (const auto* tx : txs) ids.push_back(tx->id);
  auto statuses = statusesOf(ctx, rpc(), ids, false);
  if (!statuses) return fail(statuses.error());
  std::vector<TxEvidence> evidence;
  std::vector<std::size_t> unknown;
  for (std::size_t i = 0; i < txs.size(); ++i) {
    evidence.push_back(solStatusEvidence((*statuses)[i]));
    if (evidence.back().state == TxState::NotFound) unknown.push_back(i);
  }
  if (unknown.empty()) return evidence;

  auto height = rpc().finalizedBlockHeight(ctx);
  if (!height) return fail(wrap("查询 Sol 区块高度失败", height.error()));
  std::vector<std::size_t> past;
  std::vector<std::string> pastIds;
  for (const std::size_t i : unknown) {
    if (*height > static_cast<const SolSignedTransaction*>(txs[i])->lastValidBlockHeight) {
      past.push_back(i);
      pastIds.push_back(ids[i]);
    }
  }
  if (past.empty()) return evidence;
  // No block that could hold them can still be added: a last look through
  // the node's whole history decides.
  auto lastLook = statusesOf(ctx, rpc(), pastIds, true);
  if (!lastLook) return fail(lastLook.error());
  for (std::size_t k = 0; k < past.size(); ++k) {
    TxEvidence found = solStatusEvidence((*lastLook)[k]);
    if (found.state == TxState::NotFound) {
      const auto lastValid = static_cast<const SolSignedTransaction*>(txs[past[k]])->lastValidBlockHeight;
      found = {.state = TxState::Expired,
               .reason = Error("Sol 交易已过期：区块高度 " + std::to_string(*height) + " 已超过其有效高度 " +
                               std::to_string(lastValid) + "，交易未上链")};
    }
    evidence[past[k]] = std::move(found);
  }
  return evidence;
}

// ---- preflight -----------------------------------------------------------

Result<SendEstimate> SolSender::Preflight(const Context& ctx, const std::vector<std::string>& recipients) {
  auto balance = rpc().balance(ctx, publicKey);
  if (!balance) return fail(wrap("获取 Sol 余额失败", balance.error()));
  auto recentHash = rpc().latestBlockhash(ctx);
  if (!recentHash) return fail(wrap("获取 Sol 手续费失败", recentHash.error()));
  auto fee = transactionFee(ctx, recentHash->hash);
  if (!fee) return fail(wrap("获取 Sol 手续费失败", fee.error()));

  SendEstimate estimate;
  estimate.Address = base58Encode(publicKey);
  fillEstimate(estimate, BigInt(*balance),
               {.amount = lamports,
                .recipients = recipients.size(),
                .feePerTransaction = *fee,
                .transactions = transactionsFor(recipients.size(), solTransfersPerTransaction)},
               Decimals(ChainSol));
  return estimate;
}

}  // namespace velkor
