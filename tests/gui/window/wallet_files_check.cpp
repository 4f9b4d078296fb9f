/*
 * Checks the wallet files a chain button writes. chainFiles gives each chain's folder, button
 * position, line patterns and key-to-address function. expectWalletFiles reads one chain's three
 * files and compares their line counts and line forms. It then derives each key's address and
 * matches it against the address on the same line.
 */
#include "wallet_files_check.h"

#include <gtest/gtest.h>

#include "wallet/key_check.h"
#include "window_harness.h"

namespace velkor::testing {

const std::vector<ChainFiles>& chainFiles() {
  // A function-local static, built once on the first call and shared by every later caller.
  static const std::vector<ChainFiles> chains = {
      {"EVM", 298, std::regex("0x[0-9a-fA-F]{40}"), std::regex("[0-9A-F]{64}"), addressFromEvmPriv},
      {"SOL", 354, std::regex("[1-9A-HJ-NP-Za-km-z]{32,44}"), std::regex("[1-9A-HJ-NP-Za-km-z]{86,88}"),
       addressFromSolPriv},
      {"SUI", 407, std::regex("0x[0-9a-f]{64}"), std::regex("0x[0-9a-f]{64}"), addressFromSuiPriv},
      {"APTOS", 472, std::regex("0x[0-9a-f]{64}"), std::regex("ed25519-priv-0x[0-9a-f]{64}"), addressFromAptosPriv},
  };
  return chains;
}

void expectWalletFiles(const std::filesystem::path& dir, const ChainFiles& c, int count) {
  const std::string priv = readFile(dir / "私钥.txt"), addr = readFile(dir / "地址.txt"),
                    both = readFile(dir / "地址+私钥.txt");
  for (const std::string* s : {&priv, &addr, &both}) {
    ASSERT_FALSE(s->empty());
    // This is checked apart from the line count, because splitLines yields the same lines whether
    // or not the text ends in LF.
    EXPECT_NE(s->back(), '\n');
    EXPECT_EQ(s->find('\r'), std::string::npos);
  }
  const auto keys = splitLines(priv), addrs = splitLines(addr), pairs = splitLines(both);
  ASSERT_EQ(keys.size(), static_cast<std::size_t>(count));
  ASSERT_EQ(addrs.size(), keys.size());
  ASSERT_EQ(pairs.size(), keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i) {
    EXPECT_TRUE(std::regex_match(keys[i], c.key)) << "key line " << i;
    EXPECT_TRUE(std::regex_match(addrs[i], c.address)) << addrs[i];
    // The pairs file must hold the address, a space, a bar, a space, then the key.
    EXPECT_EQ(pairs[i], addrs[i] + " | " + keys[i]);
    const auto derived = c.derive(keys[i]);
    ASSERT_TRUE(derived.has_value()) << "line " << i;
    EXPECT_EQ(*derived, addrs[i]) << "the key on line " << i << " must give the address beside it";
  }
}

}  // namespace velkor::testing
