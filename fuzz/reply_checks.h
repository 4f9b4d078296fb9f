// What every sender must keep to, whatever its node replies: no text it
// returns holds the private key (unless the node itself sent those
// characters), and a preflight estimate adds up.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "send/amount.h"
#include "send/contracts.h"

namespace velkor::fuzz {

[[noreturn]] inline void replyFault(const char* what, std::string_view detail) {
  std::fprintf(stderr, "%s: [%.*s]\n", what, static_cast<int>(detail.size()), detail.data());
  std::abort();
}

// `text` must not hold 8 consecutive characters of `key` that the replies in
// `script` did not already hold.
inline void checkKeyAbsent(std::string_view text, std::string_view key, std::string_view script) {
  for (std::size_t i = 0; i + 8 <= key.size(); ++i) {
    const std::string_view run = key.substr(i, 8);
    if (text.find(run) != std::string_view::npos && script.find(run) == std::string_view::npos)
      replyFault("sender text repeats the private key", text);
  }
}

// With VELKOR_FUZZ_VERBOSE set, each step's outcome goes to stderr: a way to
// see how far a seed reply script gets.
template <class T>
void note(const char* step, const Result<T>& r) {
  static const bool verbose = std::getenv("VELKOR_FUZZ_VERBOSE") != nullptr;
  if (verbose) std::fprintf(stderr, "%s: %s\n", step, r ? "ok" : r.error().message().c_str());
}

inline BigInt unitsOf(const std::string& shown, int decimals) {
  if (shown == "0") return 0;
  auto units = parseDecimalAmount(shown, decimals);
  if (!units) replyFault("estimate figure is not a plain decimal", shown);
  return *units;
}

// Required = transfers + fees, and Enough says whether the balance covers it;
// an estimate whose required total could not be figured never lets the send go.
inline void checkEstimate(const SendEstimate& e, int decimals) {
  if (e.RequiredDisplay == "无法估算") {
    if (e.Enough) replyFault("an estimate without figures lets the send go", e.Summary());
    return;
  }
  const BigInt balance = unitsOf(e.BalanceDisplay, decimals);
  const BigInt transfer = unitsOf(e.TransferDisplay, decimals);
  const BigInt fee = unitsOf(e.FeeDisplay, decimals);
  const BigInt required = unitsOf(e.RequiredDisplay, decimals);
  if (required != transfer + fee) replyFault("required is not transfers plus fees", e.Summary());
  if (e.Enough != (balance >= required)) replyFault("Enough disagrees with the figures", e.Summary());
}

}  // namespace velkor::fuzz
