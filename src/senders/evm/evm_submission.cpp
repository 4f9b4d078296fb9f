// Submit: the signed bytes to the node, and what its answer means for them.
#include <algorithm>
#include <cctype>
#include <memory>

#include "codec/hex.h"
#include "send/send_errors.h"
#include "senders/evm/evm_sender.h"
#include "senders/evm/evm_transaction.h"
#include "senders/evm/evm_transfer.h"

namespace velkor {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view submitFailure = "交易发送失败";

std::string lowerCase(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// What a node's refusal says of the nonce, in the words geth, anvil and
// their kin use for it.
enum class Refusal {
  alreadyHeld,  // these very bytes are in the pool already
  nonceUsed,    // the account is past this nonce: by ours, or by another
  nonceHeld,    // another transaction of this key holds the nonce in the pool
  other,        // these bytes were turned away
};

Refusal classify(std::string_view text) {
  const std::string lower = lowerCase(text);
  const auto says = [&](std::string_view words) { return lower.find(words) != std::string::npos; };
  if (says("already known") || says("alreadyknown") || says("already imported") || says("known transaction")) {
    return Refusal::alreadyHeld;
  }
  if (says("nonce too low")) return Refusal::nonceUsed;
  if (says("replacement transaction underpriced") || says("tries to replace pending")) return Refusal::nonceHeld;
  return Refusal::other;
}

SubmitOutcome accepted(const EvmTransfer& tx) {
  tx.lookAtPoolIn(evmPoolLookInterval);
  tx.freshlyAccepted = true;
  return {SubmitState::Accepted};
}

// No answer that tells: the first look at the evidence also asks the pool.
SubmitOutcome unanswered(const EvmTransfer& tx, const Error& why) {
  tx.lookAtPoolIn(0s);
  return {SubmitState::NoReply, wrap(submitFailure, why)};
}

SubmitOutcome refused(Error why) { return {SubmitState::Refused, std::move(why)}; }

}  // namespace

SubmitOutcome EVMTransferSender::Submit(const Context& ctx, const SignedTransaction& signedTx) {
  const auto& tx = static_cast<const EvmTransfer&>(signedTx);
  const bool first = !tx.submitted.exchange(true);
  auto answer = node().submit(ctx, tx.raw);
  if (!answer && (answer.error().isCancellation() || answer.error().kind() == ErrorKind::NoReply)) {
    return unanswered(tx, answer.error());
  }
  if (answer && !answer->refusal) {
    const std::string hash = answer->result.is_string() ? answer->result.get<std::string>() : answer->result.dump();
    if (lowerCase(hash) == tx.id) return accepted(tx);
    return refused(newFatalSendError("EVM 节点返回的交易哈希 " + hash + " 与本地计算的 " + tx.id +
                                     " 不一致，已停止发送"));
  }
  // The node's error reply, or an HTTP refusal carrying the node's words.
  const Error refusal = answer ? *answer->refusal : answer.error();
  switch (classify(refusal.message())) {
    case Refusal::alreadyHeld:
      return accepted(tx);
    case Refusal::nonceUsed:
      return nonceAlreadyUsed(ctx, tx, refusal);
    case Refusal::nonceHeld:
      return refused(newFatalSendError("EVM nonce " + std::to_string(tx.nonce) +
                                           " 已被交易池中本账户的另一笔交易占用，已停止发送",
                                       refusal));
    case Refusal::other:
      break;
  }
  const Error reason = wrap(submitFailure, refusal);
  // Only a first submission's refusal frees the nonce: after an earlier one
  // without an answer, these bytes may be in the pool all the same.
  const std::string mended = first ? releaseNonce(tx) : std::string();
  if (mended.empty()) return refused(reason);
  return refused(Error(reason.message() + mended, ErrorKind::Plain, std::make_shared<const Error>(refusal)));
}

SubmitOutcome EVMTransferSender::nonceAlreadyUsed(const Context& ctx, const EvmTransfer& tx,
                                                  const Error& refusal) const {
  auto receipt = node().receipt(ctx, tx.id);
  if (!receipt) return unanswered(tx, refusal);  // the evidence will tell
  if (*receipt != EvmReceipt::none) return accepted(tx);
  return refused(evmNonceSpentElsewhere(tx));
}

// A refused nonce left behind later ones that are signed, and perhaps in the
// pool already, would hold them there with no expiry: a node executes an
// account's transactions in nonce order only. The refused transfer cannot be
// signed again (its recipient is reported failed), and the later ones must
// not be re-signed over nonces whose bytes may still land. So the gap is
// filled with a transfer of nothing to the sender itself: it pays nobody,
// costs one fee, and lets the later transfers execute as signed. With nothing
// signed after it, the nonce simply goes to the next signature.
//
// The filler is not cut short by Stop: the later transfers are in the pool
// already and would execute whenever the gap closes, so leaving it open
// would only turn paid-later into unknown. Each of its two requests still
// ends on the node's request bound.
std::string EVMTransferSender::releaseNonce(const EvmTransfer& tx) {
  {
    std::lock_guard lock(mutex_);
    if (nextNonce_ <= tx.nonce) return {};
    if (nextNonce_ == tx.nonce + 1) {
      nextNonce_ = tx.nonce;
      return {};
    }
  }
  return fillNonce(tx);
}

std::string EVMTransferSender::fillNonce(const EvmTransfer& refused) {
  const Context ctx = Context::background();
  const std::string at = "nonce " + std::to_string(refused.nonce);
  // Never below the price the pool took for the later ones; higher when the
  // node now asks more (the refusal may have been for the price).
  BigInt gasPrice = refused.gasPrice;
  if (auto fresh = node().gasPrice(ctx, "获取 gasPrice 失败"); fresh && *fresh > gasPrice) gasPrice = std::move(*fresh);
  const BigInt chainId = [&] {
    std::lock_guard lock(mutex_);
    return chainId_;
  }();
  const EvmLegacyTransfer filler{.nonce = refused.nonce, .gasPrice = gasPrice, .to = from_, .value = 0};
  auto signed_ = signEvmLegacyTransfer(filler, key_.value(), chainId);
  const std::string stuck = "，其后的交易可能滞留在交易池中";
  if (!signed_) return "；" + at + " 的补位交易签名失败（" + signed_.error().message() + "）" + stuck;
  const std::string hash = "0x" + hexEncode(signed_->hash);
  auto answer = node().submit(ctx, "0x" + hexEncode(signed_->encoding));
  if (answer && !answer->refusal) return "；" + at + " 已由一笔转给自己的 0 金额交易 " + hash + " 补上";
  const Error& why = answer ? *answer->refusal : answer.error();
  return "；" + at + " 的补位交易 " + hash + " 未被节点接受（" + why.message() + "）" + stuck;
}

}  // namespace velkor
