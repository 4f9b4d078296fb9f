// Random private keys of the four chains in every text form the program
// reads, the ways a pasted key gets mangled, and a search for any stretch of a
// key inside a text.
#pragma once

#include <string>
#include <vector>

#include "send/chain.h"

namespace velkor::testing {

// A text form of a key whose stretches must never be shown.
struct SecretForm {
  std::string text;
  bool caseFolded;  // hex and Bech32: letter case carries no meaning
};

struct RandomKey {
  Chain chain;
  std::vector<std::string> texts;   // forms the program reads, as a user may paste them
  std::vector<SecretForm> secrets;  // every text form of the key
};

// A fresh random key of `chain`.
RandomKey randomKey(Chain chain);

// Damaged copies of `text`: truncated, lengthened, a character changed for a
// valid or an invalid one, a space or a non-ASCII character inside, a wrong
// prefix. `seed` picks the positions.
std::vector<std::string> corruptions(const std::string& text, unsigned seed);

// The first run of 8 or more characters of a secret form found in `text`
// (case-folded where the form is), or empty.
std::string leakedStretch(const std::string& text, const std::vector<SecretForm>& secrets);

// BIP-173 Bech32 of `bytes` (regrouped into 5-bit groups) under `hrp`.
std::string bech32Encode(const std::string& hrp, const std::vector<std::uint8_t>& bytes);

}  // namespace velkor::testing
