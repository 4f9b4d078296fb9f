#include "senders/evm/evm_sender.h"

#include <algorithm>
#include <future>

#include "codec/hex.h"
#include "core/chain.h"
#include "send/estimate.h"
#include "send/send_errors.h"
#include "senders/evm/evm_transaction.h"
#include "senders/evm/evm_transfer.h"
#include "wallet/key_parse.h"

namespace velkor {
namespace {

using namespace std::chrono_literals;

// How long a gas price read serves new signatures. The base fee moves by at
// most 12.5 % a block, so a price this fresh is the node's current advice on
// a chain of 12 s blocks, and a thousand signatures cost a handful of reads.
constexpr auto evmGasPriceRefresh = 5s;

// The engine looks for a receipt at once after the node took the bytes (a
// node that mines on arrival, like anvil's automine, has it by then), and
// then every second: soon enough after a block on any chain, and on one of
// 12 s blocks a window of 16 transactions costs about 16 receipt requests a second.
constexpr auto evmPollInterval = 1s;
constexpr auto evmResendInterval = 2s;
// A transaction in the pool never expires; once nothing new is to be sent,
// what is still open after this long is reported unknown with its hash.
constexpr auto evmSettleBound = 2min;

std::string lowerHexAddress(const EvmAddressBytes& a) { return "0x" + hexEncode(a); }

// Recipient text to address: the form parseEvmAddress reads, and in mixed
// case the EIP-55 checksum, which catches a letter typed in the wrong case.
Result<EvmAddressBytes> parseRecipient(std::string_view to) {
  const auto address = parseEvmAddress(to);
  if (!address) return fail("EVM 接收地址格式错误");
  const std::string_view digits = to.substr(to.size() - 40);
  const bool lower = std::ranges::any_of(digits, [](char c) { return c >= 'a' && c <= 'f'; });
  const bool upper = std::ranges::any_of(digits, [](char c) { return c >= 'A' && c <= 'F'; });
  if (lower && upper && std::string_view(evmChecksumAddress(*address)).substr(2) != digits) {
    return fail("EVM 接收地址校验和错误（EIP-55）");
  }
  return *address;
}

// Runs `read` on a thread of its own, so that several reads wait on the node together.
template <class Read>
auto inParallel(Read read) {
  return std::async(std::launch::async, std::move(read));
}

}  // namespace

Result<std::unique_ptr<EVMTransferSender>> NewEVMTransferSender(const std::string& rpcURL,
                                                                const std::string& privateKey, const BigInt& amount) {
  return NewEVMTransferSender(rpcURL, privateKey, amount, EvmSenderLimits{});
}

Result<std::unique_ptr<EVMTransferSender>> NewEVMTransferSender(const std::string& rpcURL,
                                                                const std::string& privateKey, const BigInt& amount,
                                                                const EvmSenderLimits& limits) {
  auto client = JsonRpcClient::open(rpcURL);
  if (!client) return std::unexpected(wrap("连接 EVM RPC 失败", client.error()));

  std::unique_ptr<EVMTransferSender> s(new EVMTransferSender());
  s->client_ = std::move(*client);
  s->limits_ = limits;
  s->amount_ = amount;

  auto key = parseEvmPrivateKey(privateKey);
  if (!key) return std::unexpected(wrap("EVM 私钥解析失败", key.error()));
  s->key_ = std::move(*key);
  auto pub = secp256k1PublicKey(s->key_.value());
  if (!pub) return std::unexpected(wrap("EVM 私钥解析失败", pub.error()));
  s->from_ = evmAddressBytes(*pub);
  return s;
}

std::string EVMTransferSender::fromHex() const { return lowerHexAddress(from_); }

PipelineShape EVMTransferSender::Shape() const {
  return PipelineShape{.recipientsPerTransaction = 1,
                       .maxInFlight = evmAccountSlots,
                       .statusBatch = 1,
                       .pollInterval = evmPollInterval,
                       .resendInterval = evmResendInterval,
                       .settleBound = evmSettleBound,
                       .batchLines = false,
                       .sequenced = true};
}

Result<BigInt> EVMTransferSender::Start(const Context& ctx) {
  const EvmNode n = node();
  const std::string from = fromHex();
  const bool knowChain = [&] {
    std::lock_guard lock(mutex_);
    return chainId_ != 0;
  }();
  auto chain = inParallel([&] { return knowChain ? Result<BigInt>(0) : n.chainId(ctx); });
  auto pending = inParallel([&] { return n.nonce(ctx, from, "pending"); });
  auto latest = inParallel([&] { return n.nonce(ctx, from, "latest"); });
  auto balance = n.balance(ctx, from);
  auto chainId = chain.get();
  auto pendingNonce = pending.get();
  auto latestNonce = latest.get();
  if (!chainId) return std::unexpected(chainId.error());
  if (!pendingNonce) return std::unexpected(pendingNonce.error());
  if (!latestNonce) return std::unexpected(latestNonce.error());
  if (!balance) return std::unexpected(balance.error());

  std::lock_guard lock(mutex_);
  if (*pendingNonce > *latestNonce && *pendingNonce > signedUpTo_) {
    return std::unexpected(newFatalSendError(
        "EVM 发送账户在交易池中已有 " + std::to_string(*pendingNonce - *latestNonce) + " 笔未确认的交易（nonce " +
        std::to_string(*latestNonce) + " 起），请等其确认后再发送"));
  }
  if (!knowChain) chainId_ = std::move(*chainId);
  nextNonce_ = *pendingNonce;
  return balance;
}

Result<BigInt> EVMTransferSender::currentGasPrice(const Context& ctx) {
  const auto now = std::chrono::steady_clock::now();
  if (!gasPrice_ || now - gasPriceReadAt_ >= evmGasPriceRefresh) {
    auto fresh = node().gasPrice(ctx, "获取 gasPrice 失败");
    if (!fresh) return std::unexpected(fresh.error());
    gasPrice_ = std::move(*fresh);
    gasPriceReadAt_ = now;
  }
  return *gasPrice_;
}

Result<std::unique_ptr<SignedTransaction>> EVMTransferSender::Sign(const Context& ctx,
                                                                   std::span<const std::string> recipients) {
  if (recipients.size() != 1) return fail("EVM 每笔交易只付一个接收地址");
  const auto to = parseRecipient(recipients.front());
  if (!to) return fail(to.error());
  auto gasPrice = currentGasPrice(ctx);
  if (!gasPrice) return std::unexpected(gasPrice.error());

  auto tx = std::make_unique<EvmTransfer>();
  std::lock_guard lock(mutex_);
  const EvmLegacyTransfer transfer{.nonce = nextNonce_, .gasPrice = *gasPrice, .to = *to, .value = amount_};
  auto signed_ = signEvmLegacyTransfer(transfer, key_.value(), chainId_);
  if (!signed_) return std::unexpected(wrap("交易签名失败", signed_.error()));
  tx->id = "0x" + hexEncode(signed_->hash);
  tx->maxSpend = amount_ + *gasPrice * evmTransferGasLimit;
  tx->nonce = nextNonce_++;
  signedUpTo_ = std::max(signedUpTo_, nextNonce_);
  tx->gasPrice = std::move(*gasPrice);
  tx->raw = "0x" + hexEncode(signed_->encoding);
  return tx;
}

Result<> EVMTransferSender::CheckRecipient(const std::string& to) const {
  if (auto recipient = parseRecipient(to); !recipient) return fail(recipient.error());
  return {};
}

Result<SendEstimate> EVMTransferSender::Preflight(const Context& ctx, const std::vector<std::string>& recipients) {
  const EvmNode n(*client_, limits_.preflightRequestTimeout);
  auto chain = inParallel([&] { return n.chainId(ctx); });
  auto gas = inParallel([&] { return n.gasPrice(ctx, "获取 EVM gasPrice 失败"); });
  auto balance = n.balance(ctx, fromHex());
  auto gasPrice = gas.get();
  auto chainId = chain.get();
  if (!balance) return std::unexpected(balance.error());
  if (!gasPrice) return std::unexpected(gasPrice.error());
  if (!chainId) return std::unexpected(chainId.error());

  SendEstimate e;
  e.Address = evmChecksumAddress(from_);
  fillEstimate(e, *balance,
               {.amount = amount_,
                .recipients = recipients.size(),
                .feePerTransaction = *gasPrice * evmTransferGasLimit,
                .transactions = recipients.size()},
               Decimals(ChainEVM));
  e.ChainIdDisplay = chainId->str();
  return e;
}

std::string EVMTransferSender::SenderAddress() { return evmChecksumAddress(from_); }

}  // namespace velkor
