#include "senders/sui/sui_coin_state.h"

#include <limits>

namespace velkor {

void SuiCoinState::adopt(const SuiCoin& read) {
  std::lock_guard lock(mutex_);
  stale_ = false;
  if (ref_ && read.ref.version < ref_->version) return;
  ref_ = read.ref;
  balance_ = read.balance;
}

void SuiCoinState::settle(const SuiEffects& effects, const BigInt& paid, std::uint64_t budget) {
  std::lock_guard lock(mutex_);
  if (!effects.gasObject) {
    stale_ = true;
    return;
  }
  if (ref_ && effects.gasObject->version <= ref_->version) return;
  ref_ = effects.gasObject;
  balance_ -= effects.gas ? effects.gas->charged() : BigInt(budget);
  if (effects.success) balance_ -= paid;
  if (balance_ < 0) balance_ = 0;
}

void SuiCoinState::markStale() {
  std::lock_guard lock(mutex_);
  stale_ = true;
}

std::optional<SuiCoin> SuiCoinState::current() const {
  std::lock_guard lock(mutex_);
  if (stale_ || !ref_) return std::nullopt;
  const BigInt most = std::numeric_limits<std::uint64_t>::max();
  return SuiCoin{*ref_, (balance_ > most ? most : balance_).convert_to<std::uint64_t>()};
}

}  // namespace velkor
