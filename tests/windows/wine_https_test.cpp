// The Windows build's HTTP client under Wine (curl over Schannel): the fault
// peer's JSON-RPC answer comes back over plain HTTP, and over HTTPS with
// verification off, so the TLS handshake itself works; with verification on
// and a trust store that does not hold the peer's self-signed certificate,
// the peer is refused before any request reaches it.
//
// Wine's Schannel does not check server certificates itself (on Windows its
// automatic validation does, against the system's store), so the refusal is
// shown through the client's CA-file option, with which curl checks the chain
// itself through the system's crypt32 (which Wine implements).
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include <nlohmann/json.hpp>

#include "misbehaving_peer.h"
#include "wine_harness.h"

namespace velkor::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using nlohmann::json;

// A console program's stdout with Windows' line ends made Unix ones.
std::string lines(std::string out) {
  std::erase(out, '\r');
  return out;
}

TEST(WineHttps, AnUntrustedSelfSignedPeerIsRefused) {
  MisbehavingPeer& peer = MisbehavingPeer::shared();
  const json chainId = {{"mode", "rpc"}, {"replies", {{"eth_chainId", "0x7a69"}}}};

  peer.set(chainId);
  const ConsoleRun plain = runConsoleProgram("velkor_https_probe", {peer.url("/")});
  EXPECT_EQ(plain.status, 0) << plain.out;
  EXPECT_EQ(lines(plain.out), "ok 0x7a69\n");

  peer.set(chainId);
  const ConsoleRun unverified = runConsoleProgram("velkor_https_probe", {"--no-verify", peer.tlsUrl("/")});
  EXPECT_EQ(unverified.status, 0) << unverified.out;
  EXPECT_EQ(lines(unverified.out), "ok 0x7a69\n");

  // A trust store of one certificate that is not the peer's.
  const fs::path dir = fs::temp_directory_path() / ("velkor-wine-ca-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const std::string make = "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2"
                           " -subj /CN=velkor-other -keyout " + (dir / "other.key").string() + " -out " +
                           (dir / "other.crt").string() + " 2>/dev/null";
  ASSERT_EQ(std::system(make.c_str()), 0);
  peer.set(chainId);
  const ConsoleRun refused =
      runConsoleProgram("velkor_https_probe", {"--ca-file", windowsPath(dir / "other.crt"), peer.tlsUrl("/")});
  fs::remove_all(dir);
  std::cout << "[wine https] self-signed peer: " << refused.out;
  EXPECT_EQ(refused.status, 1) << "a self-signed certificate was accepted: " << refused.out;
  EXPECT_THAT(refused.out, HasSubstr("error POST " + peer.tlsUrl("/") + ": "));
  EXPECT_THAT(refused.out, HasSubstr("CERT_TRUST_IS_UNTRUSTED_ROOT"));
  EXPECT_TRUE(peer.requests().empty()) << "a request reached the peer through the refused connection";
}

}  // namespace
}  // namespace velkor::testing
