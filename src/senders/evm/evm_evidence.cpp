// Status: what the chain says of each transaction, from its receipt, the
// node's pool and the account's nonce.
#include "send/send_errors.h"
#include "senders/evm/evm_sender.h"
#include "senders/evm/evm_transfer.h"

namespace velkor {
namespace {

TxEvidence fromReceipt(EvmReceipt receipt, const EvmTransfer& tx) {
  if (receipt == EvmReceipt::succeeded) return {TxState::Paid};
  return {TxState::Failed, Error("EVM 交易执行失败（回执 status 0，已回滚，未转账）：" + tx.id)};
}

}  // namespace

Error evmNonceSpentElsewhere(const EvmTransfer& tx) {
  return newFatalSendError("EVM nonce " + std::to_string(tx.nonce) + " 已被另一笔交易使用，交易 " + tx.id +
                           " 不会上链，已停止发送");
}

Result<std::vector<TxEvidence>> EVMTransferSender::Status(const Context& ctx,
                                                          std::span<const SignedTransaction* const> txs) {
  std::vector<TxEvidence> out;
  out.reserve(txs.size());
  for (const SignedTransaction* tx : txs) {
    auto found = evidence(ctx, static_cast<const EvmTransfer&>(*tx));
    if (!found) return std::unexpected(found.error());
    out.push_back(std::move(*found));
  }
  return out;
}

Result<TxEvidence> EVMTransferSender::evidence(const Context& ctx, const EvmTransfer& tx) const {
  const EvmNode n = node();
  auto receipt = n.receipt(ctx, tx.id);
  if (receipt && *receipt == EvmReceipt::none && tx.freshlyAccepted.exchange(false)) {
    for (const auto pause : evmFirstLookPauses) {
      if (!ctx.sleepFor(pause)) break;
      receipt = n.receipt(ctx, tx.id);
      if (!receipt || *receipt != EvmReceipt::none) break;
    }
  }
  if (!receipt) return std::unexpected(receipt.error());
  if (*receipt != EvmReceipt::none) return fromReceipt(*receipt, tx);
  if (!tx.poolLookIsDue()) return TxEvidence{TxState::Pending};

  auto known = n.knows(ctx, tx.id);
  if (!known) return std::unexpected(known.error());
  tx.lookAtPoolIn(evmPoolLookInterval);
  if (*known) return TxEvidence{TxState::Pending};

  // Unknown to the node: dropped from its pool, or never arrived. While the
  // account has not reached its nonce, the engine sends the same bytes again.
  auto latest = n.nonce(ctx, fromHex(), "latest");
  if (!latest) return std::unexpected(latest.error());
  if (*latest <= tx.nonce) return TxEvidence{TxState::NotFound};
  // Past it: ours was mined since the first look, or another transaction took the nonce.
  receipt = n.receipt(ctx, tx.id);
  if (!receipt) return std::unexpected(receipt.error());
  if (*receipt != EvmReceipt::none) return fromReceipt(*receipt, tx);
  return TxEvidence{TxState::Failed, evmNonceSpentElsewhere(tx)};
}

}  // namespace velkor
