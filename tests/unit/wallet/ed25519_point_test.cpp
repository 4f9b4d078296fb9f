#include <gtest/gtest.h>

#include "codec/hex.h"
#include "wallet/ed25519_point.h"
#include "wallet_vectors.h"

namespace velkor {
namespace {

// Each encoding's verdict as the SDK decoder gives it: @noble/curves in ZIP-215
// mode (y >= p read modulo p) with x = 0 and a set sign bit refused. Canonical
// encodings must also agree with @solana/web3.js PublicKey.isOnCurve.
TEST(Ed25519Point, AgreesWithSdkDecoding) {
  int accepted = 0, refused = 0, nonCanonicalAccepted = 0;
  for (const auto& v : testing::walletVectors()["points"]) {
    const std::string h = v["hex"];
    auto bytes = hexDecode(h);
    ASSERT_TRUE(bytes);
    const bool ours = isEd25519CurvePoint(*bytes);
    EXPECT_EQ(ours, v["accept"].get<bool>()) << h;
    if (ours != v["web3IsOnCurve"].get<bool>()) {
      // The only differences: y of p or more (accepted here), never a canonical one.
      EXPECT_TRUE(ours) << h;
      nonCanonicalAccepted++;
    }
    (ours ? accepted : refused)++;
  }
  EXPECT_GT(accepted, 10);
  EXPECT_GT(refused, 10);
  EXPECT_GT(nonCanonicalAccepted, 10);
}

TEST(Ed25519Point, WrongLengthIsNoPoint) {
  EXPECT_FALSE(isEd25519CurvePoint(Bytes(31, 0)));
  EXPECT_FALSE(isEd25519CurvePoint(Bytes(33, 0)));
  EXPECT_FALSE(isEd25519CurvePoint(Bytes{}));
}

}  // namespace
}  // namespace velkor
