#include "batch/sender_factory.h"

#include <string>

#include "batch/endpoint.h"
#include "core/text.h"
#include "send/amount.h"
#include "senders/aptos/aptos_sender.h"
#include "senders/evm/evm_sender.h"
#include "senders/sol/sol_sender.h"
#include "senders/sui/sui_sender.h"

namespace velkor {
namespace {

// A constructor's typed sender, handed on through the common contract.
template <class S>
SenderResult asTransferSender(Result<std::unique_ptr<S>> made) {
  if (!made) return fail(std::move(made.error()));
  return std::unique_ptr<ChainSender>(std::move(*made));
}

}  // namespace

SenderResult newTransferSender(const BatchSendRequest& req) {
  auto resolved = resolveEndpoint(req.Chain, req.RPCURL);
  if (!resolved) return fail(std::move(resolved.error()));
  const std::string& endpoint = *resolved;

  // The constructors take the key as a string: this copy is wiped on the way out.
  const SecretText trimmed{std::string(trimSpace(req.PrivateKey.view()))};
  const std::string& key = trimmed.value();
  if (key.empty()) return fail("发送私钥不能为空");

  switch (req.Chain) {
    case ChainEVM: {
      auto wei = parseDecimalAmount(req.Amount, Decimals(ChainEVM));
      if (!wei) return fail(std::move(wei.error()));
      return asTransferSender(NewEVMTransferSender(endpoint, key, *wei));
    }
    case ChainSol: {
      auto lamports = parseDecimalAmountUint64(req.Amount, Decimals(ChainSol));
      if (!lamports) return fail(std::move(lamports.error()));
      return asTransferSender(NewSolSender(endpoint, key, *lamports));
    }
    case ChainSui: {
      auto mist = parseDecimalAmountUint64(req.Amount, Decimals(ChainSui));
      if (!mist) return fail(std::move(mist.error()));
      return asTransferSender(NewSuiSender(endpoint, key, req.SuiObjectID, *mist));
    }
    case ChainAptos: {
      auto octas = parseDecimalAmountUint64(req.Amount, Decimals(ChainAptos));
      if (!octas) return fail(std::move(octas.error()));
      return asTransferSender(NewAptosTransferSender(endpoint, key, *octas));
    }
  }
  return fail("不支持的链");
}

SenderResult CreateTransferSender(const BatchSendRequest& req) { return newTransferSender(req); }

}  // namespace velkor
