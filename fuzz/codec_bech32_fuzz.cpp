// Bech32: what decodes encodes back to the same text (in lower case), the
// decoder only ever names one of its fault kinds, regrouping is lossless, and
// every string built by an encoder written from the BIP decodes back.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "bech32_encode.h"
#include "codec/bech32.h"
#include "fault.h"

using namespace velkor;
using velkor::fuzz::bech32Encode;
using velkor::fuzz::bytesToGroups;

using velkor::fuzz::fault;

namespace {

const std::set<std::string> kDecodeFaults = {"invalid length",  "invalid character",         "mixed case",
                                             "missing separator", "empty human-readable part", "invalid checksum"};
const std::set<std::string> kRegroupFaults = {"invalid data group", "invalid padding", "non-zero padding"};

std::string lower(std::string_view s) {
  std::string out(s);
  std::ranges::transform(out, out.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; });
  return out;
}

void checkRegroup(const Bytes& groups, std::string_view input) {
  auto bytes = bech32GroupsToBytes(groups);
  if (!bytes) {
    if (!kRegroupFaults.contains(bytes.error().message())) fault("unexpected regroup error", input);
    return;
  }
  if (bytesToGroups(*bytes) != groups) fault("regrouping is not lossless", input);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  if (auto d = bech32Decode(text)) {
    if (text.size() > 90) fault("accepted beyond 90 characters", text);
    if (d->hrp != lower(d->hrp)) fault("human-readable part not lower case", text);
    if (bech32Encode(d->hrp, d->groups) != lower(text)) fault("does not encode back", text);
    checkRegroup(d->groups, text);
  } else if (!kDecodeFaults.contains(d.error().message())) {
    fault("unexpected decode error", text);
  }

  // The input as 5-bit groups straight away.
  checkRegroup(Bytes(data, data + size), text);

  // The input as a payload: encoded, it must decode to the same bytes.
  const Bytes payload(data, data + std::min<std::size_t>(size, 40));
  const std::string encoded = bech32Encode("suiprivkey", bytesToGroups(payload));
  auto d = bech32Decode(encoded);
  if (encoded.size() > 90) {
    if (d) fault("accepted beyond 90 characters", encoded);
    return 0;
  }
  if (!d || d->hrp != "suiprivkey") fault("encoded payload does not decode", encoded);
  auto bytes = bech32GroupsToBytes(d->groups);
  if (!bytes || *bytes != payload) fault("encoded payload decodes to other bytes", encoded);
  return 0;
}
