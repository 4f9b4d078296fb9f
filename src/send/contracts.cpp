#include "send/contracts.h"


#include "core/text.h"

namespace velkor {

std::string SendEstimate::Summary() const {
  std::string out;
  out.append("发送地址: ").append(Address);
  out.append("\n当前余额: ").append(BalanceDisplay);
  out.append("\n本次转账总额: ").append(TransferDisplay);
  out.append("\n").append(FeeLabel.empty() ? "预估手续费" : FeeLabel).append(": ").append(FeeDisplay);
  out.append("\n").append(RequiredLabel.empty() ? "至少需要" : RequiredLabel).append(": ").append(RequiredDisplay);
  if (!trimSpace(RawDisplay).empty()) out.append("\n").append(RawDisplay);
  out.append("\n余额充足: ").append(Enough ? "是" : "否");
  return out;
}

}  // namespace velkor
