#include "key_texts.h"

#include <algorithm>
#include <random>
#include <stdexcept>

#include "codec/base58.h"
#include "codec/hex.h"
#include "crypto/ed25519.h"
#include "crypto/random.h"
#include "crypto/secp256k1.h"

namespace velkor::testing {
namespace {

constexpr std::size_t stretch = 8;

std::string lower(std::string s) {
  std::ranges::transform(s, s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

template <std::size_t N>
std::array<std::uint8_t, N> randomArray() {
  std::array<std::uint8_t, N> out{};
  if (!randomBytes(out)) throw std::runtime_error("no randomness");
  return out;
}

std::uint32_t bech32Polymod(const std::vector<std::uint8_t>& values) {
  std::uint32_t chk = 1;
  for (std::uint8_t v : values) {
    const std::uint8_t top = chk >> 25;
    chk = (chk & 0x1ffffff) << 5 ^ v;
    for (int i = 0; i < 5; ++i) {
      if ((top >> i) & 1) chk ^= std::array<std::uint32_t, 5>{0x3b6a57b2, 0x26508e6d, 0x1ea119fa, 0x3d4233dd, 0x2a1462b3}[i];
    }
  }
  return chk;
}

}  // namespace

std::string bech32Encode(const std::string& hrp, const std::vector<std::uint8_t>& bytes) {
  static const char* charset = "qpzry9x8gf2tvdw0s3jn54khce6mua7l";
  std::vector<std::uint8_t> groups;
  int acc = 0;
  int bits = 0;
  for (std::uint8_t b : bytes) {
    acc = (acc << 8) | b;
    bits += 8;
    while (bits >= 5) {
      bits -= 5;
      groups.push_back((acc >> bits) & 31);
    }
  }
  if (bits > 0) groups.push_back((acc << (5 - bits)) & 31);
  std::vector<std::uint8_t> values;
  for (char c : hrp) values.push_back(static_cast<std::uint8_t>(c) >> 5);
  values.push_back(0);
  for (char c : hrp) values.push_back(static_cast<std::uint8_t>(c) & 31);
  values.insert(values.end(), groups.begin(), groups.end());
  values.insert(values.end(), 6, 0);
  const std::uint32_t mod = bech32Polymod(values) ^ 1;
  std::string out = hrp + "1";
  for (std::uint8_t g : groups) out += charset[g];
  for (int i = 0; i < 6; ++i) out += charset[(mod >> (5 * (5 - i))) & 31];
  return out;
}

RandomKey randomKey(Chain chain) {
  switch (chain) {
    case ChainEVM: {
      Secp256k1PrivateKey key;
      do key = randomArray<32>();
      while (!secp256k1ValidScalar(key));
      const std::string hex = hexEncode(key);
      return {chain, {hex, "0x" + hex, hexEncodeUpper(key), "0X" + hexEncodeUpper(key), " \t0x" + hex + "\r\n"},
              {{hex, true}}};
    }
    case ChainSol: {
      const Ed25519Seed seed = randomArray<32>();
      const Ed25519PublicKey pub = ed25519PublicFromSeed(seed);
      Bytes pair(64);
      std::ranges::copy(seed, pair.begin());
      std::ranges::copy(pub, pair.begin() + 32);
      const std::string text = base58Encode(pair);
      return {chain, {text, "  " + text + "\n"}, {{text, false}, {base58Encode(seed), false}, {hexEncode(seed), true}}};
    }
    case ChainSui: {
      const Ed25519Seed seed = randomArray<32>();
      const std::string hex = hexEncode(seed);
      std::vector<std::uint8_t> flagged(33, 0);  // scheme flag 0x00, then the seed
      std::ranges::copy(seed, flagged.begin() + 1);
      const std::string bech = bech32Encode("suiprivkey", flagged);
      // The human-readable part "suiprivkey1" is no secret; the data part is.
      return {chain, {hex, "0x" + hex, hexEncodeUpper(seed), bech, " " + bech + " "},
              {{hex, true}, {bech.substr(11), true}}};
    }
    case ChainAptos: {
      const Ed25519Seed seed = randomArray<32>();
      const std::string hex = hexEncode(seed);
      return {chain, {"ed25519-priv-0x" + hex, hex, "0x" + hex, "ed25519-priv-0x" + hexEncodeUpper(seed)},
              {{hex, true}}};
    }
  }
  throw std::logic_error("unknown chain");
}

std::vector<std::string> corruptions(const std::string& text, unsigned seed) {
  std::mt19937 rng(seed);
  const std::size_t n = text.size();
  const std::size_t at = std::uniform_int_distribution<std::size_t>(0, n - 1)(rng);
  auto replaced = [&](char c) {
    std::string t = text;
    t[at] = c == t[at] ? (c == 'a' ? 'b' : 'a') : c;
    return t;
  };
  auto inserted = [&](const std::string& s) { return text.substr(0, at) + s + text.substr(at); };
  return {
      text.substr(0, n - 1),
      text.substr(0, n / 2),
      text.substr(1),
      text + text.back(),
      text + text,
      replaced('a'),  // valid in hex, Base58 and Bech32
      replaced('g'),  // not hex
      replaced('0'),  // not Base58
      replaced('b'),  // not Bech32
      inserted(" "),
      inserted("\xc3\xa9"),  // é
      inserted("\xff"),      // not UTF-8
      inserted("-"),
      "0y" + text,
      "0x0x" + text,
      "ED25519-PRIV-" + text,
      "suiprivkey1" + text,
      lower(text) == text ? text : lower(text),
  };
}

std::string leakedStretch(const std::string& text, const std::vector<SecretForm>& secrets) {
  const std::string folded = lower(text);
  for (const auto& s : secrets) {
    const std::string& hay = s.caseFolded ? folded : text;
    const std::string form = s.caseFolded ? lower(s.text) : s.text;
    for (std::size_t i = 0; i + stretch <= form.size(); ++i) {
      const std::string piece = form.substr(i, stretch);
      if (hay.find(piece) != std::string::npos) return piece;
    }
  }
  return {};
}

}  // namespace velkor::testing
