// The leak check of the key-parser fuzz targets: an error text must not hold
// 8 or more consecutive characters of a key in any of its text forms.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "codec/base58.h"
#include "codec/base64.h"
#include "codec/hex.h"
#include "core/text.h"

namespace velkor::fuzz {

constexpr std::size_t kLeakRun = 8;

// The key as typed, and what its bytes look like in the other encodings a
// message could have used: the hex of its Base58 decoding, the Base58 and
// Base64 of its hex decoding.
inline std::vector<std::string> keyForms(std::string_view key) {
  std::vector<std::string> forms{std::string(key)};
  const std::string_view trimmed = trimSpace(key);
  if (auto b = base58Decode(trimmed)) forms.push_back(hexEncode(*b));
  std::string_view digits = trimmed;
  if (digits.starts_with("0x") || digits.starts_with("0X")) digits.remove_prefix(2);
  if (auto b = hexDecode(digits)) {
    forms.push_back(base58Encode(*b));
    forms.push_back(base64Encode(*b));
  }
  return forms;
}

// The words a parser writes on its own, gathered from its errors over inputs
// that reach each of its failures. A run of the key that is also part of these
// words is the fuzzer having typed the parser's wording into the key. Digits
// compare as one class, since the parser's words carry numbers of the input
// ("size 4") that the probes cannot all produce.
class OwnWords {
 public:
  template <class Message>
  OwnWords(std::initializer_list<std::string_view> probes, Message message) {
    for (const std::string_view p : probes) words_ += digitsAsZero(message(p)) + "\n";
  }
  bool contains(std::string_view run) const { return words_.find(digitsAsZero(run)) != std::string::npos; }

 private:
  static std::string digitsAsZero(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
      if (c >= '0' && c <= '9') c = '0';
    }
    return out;
  }

  std::string words_;
};

// Aborts when `text` holds kLeakRun consecutive characters of `key` that are
// not the parser's own words.
inline void checkNoLeak(std::string_view what, std::string_view text, std::string_view key, const OwnWords& own) {
  for (const std::string& form : keyForms(key)) {
    for (std::size_t i = 0; i + kLeakRun <= form.size(); ++i) {
      const std::string_view run = std::string_view(form).substr(i, kLeakRun);
      if (text.find(run) != std::string_view::npos && !own.contains(run)) {
        std::fprintf(stderr, "%.*s repeats part of the key: [%.*s] in [%.*s]\n", static_cast<int>(what.size()),
                     what.data(), static_cast<int>(run.size()), run.data(), static_cast<int>(text.size()),
                     text.data());
        std::abort();
      }
    }
  }
}

}  // namespace velkor::fuzz
