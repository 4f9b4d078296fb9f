// The Windows build's HTTP client under Wine (curl over Schannel). Wine's
// Schannel does not check server certificates itself (on Windows its
// automatic validation does, against the system's store), so under Wine the
// client hands curl the host's CA bundle and curl checks the chain through
// the system's crypt32 (which Wine implements) and the host name itself.
//
// The controls: the fault peer's JSON-RPC answer comes back over plain HTTP,
// and over HTTPS with verification off, so the TLS handshake itself works.
// With the client's default options the peer's self-signed certificate is
// refused before any request reaches it; a CA file given in the options
// replaces the host's bundle, and a certificate it trusts is still refused
// under a host name the certificate does not carry. Where the host has no CA
// bundle, HTTPS is refused outright while plain HTTP still works.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "net/endpoint_display.h"
#include "support/fault_peer.h"
#include "wine_harness.h"

namespace velkor::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using nlohmann::json;

// One eth_chainId through the probe program, the peer ready to answer it;
// the probe's stdout with Windows' line ends made Unix ones.
ConsoleRun probe(FaultPeer& peer, const std::vector<std::string>& args) {
  peer.set({{"mode", "rpc"}, {"replies", {{"eth_chainId", "0x7a69"}}}});
  ConsoleRun run = runConsoleProgram("velkor_https_probe", args);
  std::erase(run.out, '\r');
  return run;
}

// A refused connection: the probe fails on the URL with the reason, and no
// request reached the peer.
void expectRefused(FaultPeer& peer, const std::string& name, const std::vector<std::string>& args,
                   const std::string& reason) {
  SCOPED_TRACE(name);
  const std::string& url = args.back();
  const ConsoleRun run = probe(peer, args);
  std::cout << "[wine https] " << name << ": " << run.out;
  EXPECT_EQ(run.status, 1) << "accepted: " << run.out;
  EXPECT_THAT(run.out, HasSubstr("error POST " + endpointDisplay(url) + ": "));
  EXPECT_THAT(run.out, HasSubstr(reason));
  EXPECT_TRUE(peer.requests().empty()) << "a request reached the peer through the refused connection";
}

// Wine's Z: drive pointed at an empty folder for the guard's lifetime, so
// the host's files (its CA bundles among them) are out of Windows' reach.
// The tests hold Wine's resource lock, so no other test sees the change.
class HostFilesHidden {
 public:
  HostFilesHidden() : empty_(fs::temp_directory_path() / ("velkor-wine-empty-" + std::to_string(getpid()))) {
    fs::create_directories(empty_);
    point(empty_);
  }
  ~HostFilesHidden() {
    point("/");
    fs::remove_all(empty_);
  }
  HostFilesHidden(const HostFilesHidden&) = delete;
  HostFilesHidden& operator=(const HostFilesHidden&) = delete;

 private:
  static void point(const fs::path& target) {
    const fs::path drive = fs::path(VELKOR_WINE_PREFIX) / "dosdevices" / "z:";
    const fs::path next = drive.string() + ".next";
    fs::remove(next);
    fs::create_directory_symlink(target, next);
    fs::rename(next, drive);
  }
  fs::path empty_;
};

TEST(WineHttps, TheHandshakeWorksWithoutVerification) {
  FaultPeer& peer = FaultPeer::shared();
  const ConsoleRun plain = probe(peer, {peer.url("/")});
  EXPECT_EQ(plain.status, 0) << plain.out;
  EXPECT_EQ(plain.out, "ok 0x7a69\n");

  const ConsoleRun unverified = probe(peer, {"--no-verify", peer.tlsUrl("/")});
  EXPECT_EQ(unverified.status, 0) << unverified.out;
  EXPECT_EQ(unverified.out, "ok 0x7a69\n");
}

TEST(WineHttps, AnUntrustedSelfSignedPeerIsRefused) {
  FaultPeer& peer = FaultPeer::shared();
  expectRefused(peer, "default options (the host's CA bundle)", {peer.tlsUrl("/")}, "CERT_TRUST_IS_UNTRUSTED_ROOT");

  // A trust store of one certificate that is not the peer's.
  const fs::path dir = fs::temp_directory_path() / ("velkor-wine-ca-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const std::string make = "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2"
                           " -subj /CN=velkor-other -keyout " + (dir / "other.key").string() + " -out " +
                           (dir / "other.crt").string() + " 2>/dev/null";
  ASSERT_EQ(std::system(make.c_str()), 0);
  expectRefused(peer, "a CA file without the peer's certificate",
                {"--ca-file", windowsPath(dir / "other.crt"), peer.tlsUrl("/")}, "CERT_TRUST_IS_UNTRUSTED_ROOT");
  fs::remove_all(dir);
}

TEST(WineHttps, ATrustedPeerIsReachedOnlyUnderItsOwnName) {
  FaultPeer peer("DNS:localhost");
  const std::string caFile = windowsPath(peer.certFile());

  const ConsoleRun trusted = probe(peer, {"--ca-file", caFile, peer.tlsUrl("/", "localhost")});
  EXPECT_EQ(trusted.status, 0) << trusted.out;
  EXPECT_EQ(trusted.out, "ok 0x7a69\n");

  expectRefused(peer, "a trusted certificate under another host name", {"--ca-file", caFile, peer.tlsUrl("/")},
                "failed to match connection hostname (127.0.0.1)");
}

TEST(WineHttps, WithoutAHostCaBundleHttpsIsRefused) {
  FaultPeer& peer = FaultPeer::shared();
  const HostFilesHidden hidden;
  expectRefused(peer, "no host CA bundle", {peer.tlsUrl("/")},
                R"(HTTPS refused: under Wine the system's TLS does not check server certificates, and none of the )"
                R"(host's CA bundles was found (Z:\etc\ssl\certs\ca-certificates.crt, )"
                R"(Z:\etc\pki\tls\certs\ca-bundle.crt, Z:\etc\ssl\cert.pem))");
  const ConsoleRun plain = probe(peer, {peer.url("/")});
  EXPECT_EQ(plain.status, 0) << plain.out;
  EXPECT_EQ(plain.out, "ok 0x7a69\n");
}

}  // namespace
}  // namespace velkor::testing
