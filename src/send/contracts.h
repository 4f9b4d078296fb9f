// What a batch send is made of: the request the panel fills in, the estimate a
// preflight returns, and what a chain sender offers: its pipeline (pipeline.h),
// its preflight and its recipient rules.
#pragma once

#include <string>
#include <vector>

#include "core/context.h"
#include "core/error.h"
#include "send/chain.h"
#include "send/key_text.h"
#include "send/pipeline.h"

namespace velkor {

// Recipients per batch in the runner, and the batch size the Aptos preflight assumes.
inline constexpr int sendBatchSize = 100;

struct BatchSendRequest {
  velkor::Chain Chain = ChainEVM;
  std::string RPCURL;       // empty after trimming: the chain's DefaultRPCURL()
  KeyText PrivateKey;       // as typed; trimmed by the factory
  std::string AddressFile;  // path of the recipient file
  std::string Amount;       // whole coins per recipient, decimal text
  std::string SuiObjectID;  // gas coin; Sui only
};

struct SendEstimate {
  std::string Address;
  std::string BalanceDisplay;
  std::string TransferDisplay;
  std::string FeeLabel;  // empty: "预估手续费"
  std::string FeeDisplay;
  std::string RequiredLabel;  // empty: "至少需要"
  std::string RequiredDisplay;
  std::string RawDisplay;  // optional extra line; blank means none
  // The chain the node reported serving, where it names one (EVM: decimal
  // chain ID). Not part of Summary(): the preflight names it beside the endpoint.
  std::string ChainIdDisplay;
  bool Enough = false;

  std::string Summary() const;
};

// Balance and fee estimate for a whole send; sends nothing.
class PreflightChecker {
 public:
  virtual ~PreflightChecker() = default;
  virtual Result<SendEstimate> Preflight(const Context& ctx, const std::vector<std::string>& recipients) = 0;
  virtual std::string SenderAddress() = 0;
};

// The chain's rules for a recipient, checked without any request: the error is
// the one signing for that address would give. The send engine fails such an
// address alone, outside any transaction; the preflight counts them.
class RecipientChecker {
 public:
  virtual ~RecipientChecker() = default;
  virtual Result<> CheckRecipient(const std::string& to) const = 0;
};

// Everything a chain's sender offers: the pipeline the send engine drives,
// the preflight estimate and the recipient rules. The factory makes these.
class ChainSender : public ChainPipeline, public PreflightChecker, public RecipientChecker {};

}  // namespace velkor
