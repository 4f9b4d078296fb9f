#include "senders/sui/sui_sender.h"

#include <sodium.h>

#include "codec/base64.h"
#include "core/text.h"
#include "send/amount.h"
#include "send/chain.h"
#include "senders/sui/sui_graphql.h"
#include "senders/sui/sui_key.h"
#include "senders/sui/sui_signing.h"
#include "wallet/key_forms.h"

namespace velkor {

Result<std::unique_ptr<SuiTransferSender>> NewSuiTransferSender(const std::string& rpcURL,
                                                                const std::string& privateKey,
                                                                const std::string& suiObjectID, std::uint64_t amount) {
  auto seed = parseSuiPrivateSeed(privateKey);
  if (!seed) return fail(seed.error());
  const std::string_view objectID = trimSpace(suiObjectID);
  if (objectID.empty()) {
    sodium_memzero(seed->data(), seed->size());
    return fail("SUI 发送必须填写 Gas/Coin 对象ID");
  }
  auto client = GraphQLClient::open(rpcURL);
  if (!client) {
    sodium_memzero(seed->data(), seed->size());
    return fail(client.error());
  }
  std::unique_ptr<SuiTransferSender> sender(
      new SuiTransferSender(std::move(*client), *seed, std::string(objectID), amount));
  sodium_memzero(seed->data(), seed->size());
  return sender;
}

SuiTransferSender::SuiTransferSender(std::unique_ptr<GraphQLClient> client, const Ed25519Seed& seed,
                                     std::string suiObjectID, std::uint64_t amount)
    : client_(std::move(client)),
      seed_(seed),
      address_(*parseSuiAddress(suiAddressFromSeed(seed))),
      suiObjectID_(std::move(suiObjectID)),
      amount_(amount) {}

SuiTransferSender::~SuiTransferSender() { sodium_memzero(seed_.data(), seed_.size()); }

std::string SuiTransferSender::SenderAddress() { return suiAddressText(address_); }

Result<Bytes> SuiTransferSender::buildTransfer(const Context& ctx, std::string_view to) {
  auto recipient = parseSuiAddress(to);
  if (!recipient) return fail(recipient.error());
  auto inputs = fetchSuiGasInputs(ctx, *client_, suiObjectID_, address_);
  if (!inputs) return fail(inputs.error());
  return encodeSuiTransfer(SuiTransfer{
      .sender = address_,
      .recipient = *recipient,
      .amount = amount_,
      .gasCoin = coin_.value_or(inputs->coin),
      .gasPrice = inputs->gasPrice,
  });
}

Result<std::string> SuiTransferSender::Send(const Context& ctx, const std::string& to) {
  if (auto err = ctx.err()) return fail(*err);

  auto tx = buildTransfer(ctx, trimSpace(to));
  if (!tx) return fail(wrap("构造 SUI 交易失败", tx.error()));

  const std::string digest = suiTransactionDigest(*tx);
  auto executed = executeSuiTransaction(ctx, *client_, base64Encode(*tx), suiSignTransaction(seed_, *tx));
  // Without an execution result the coin's version is unknown: read it afresh next time.
  coin_ = executed ? executed->gasObject : std::nullopt;
  if (!executed) return fail(wrap("SUI 交易发送失败", executed.error()));
  if (!executed->success) return fail(wrap("SUI 交易发送失败", Error(executed->errorMessage)));
  if (executed->digest != digest)
    return fail(wrap("SUI 交易发送失败", Error("executed digest differs from the signed transaction")));
  return digest;
}

Result<SendEstimate> SuiTransferSender::Preflight(const Context& ctx, const std::vector<std::string>& recipients) {
  auto balanceText = fetchSuiTotalBalance(ctx, *client_, address_);
  if (!balanceText) return fail(wrap("获取 SUI 余额失败", balanceText.error()));
  auto gasPrice = fetchSuiReferenceGasPrice(ctx, *client_);
  if (!gasPrice) return fail(wrap("获取 SUI gas price 失败", gasPrice.error()));

  const BigInt n = recipients.size();
  const BigInt feePerTx = BigInt(*gasPrice) * suiGasBudget;
  const BigInt totalTransfer = BigInt(amount_) * n;
  const BigInt totalFee = feePerTx * n;
  const BigInt required = totalTransfer + totalFee;

  const auto parsedBalance = parseDecimalDigits(*balanceText);
  if (!parsedBalance) return fail("解析 SUI 余额失败");
  const BigInt& balance = *parsedBalance;

  SendEstimate est;
  est.Address = SenderAddress();
  est.BalanceDisplay = formatBigIntUnits(balance, Decimals(ChainSui));
  est.TransferDisplay = formatBigIntUnits(totalTransfer, Decimals(ChainSui));
  est.FeeDisplay = formatBigIntUnits(totalFee, Decimals(ChainSui));
  est.RequiredDisplay = formatBigIntUnits(required, Decimals(ChainSui));
  est.Enough = balance >= required;
  return est;
}

}  // namespace velkor
