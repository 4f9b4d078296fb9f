// The certificates curl trusts when a client's options name no CA file.
// On Windows, Schannel checks the server's chain against the system's store
// and its host name itself; on Linux, OpenSSL uses the system's bundle. Wine's
// Schannel checks neither, so under Wine (Linux, macOS) curl is given the
// host's CA bundle instead: curl then checks the chain through crypt32 and
// the host name itself. Without a bundle, HTTPS is refused rather than left
// unverified.
#pragma once

#include <string>

namespace velkor {

struct DefaultTrust {
  std::string caFile;         // a CA bundle for curl; empty: the TLS library's own store
  std::string httpsRefusal;   // when set, HTTPS is off and its requests fail with this text
  // Under Wine a revocation list that cannot be fetched must not refuse every
  // endpoint: a certificate known to be revoked is still refused, one whose
  // status is unknown passes (OpenSSL on Linux does not look at revocation).
  bool revocationBestEffort = false;
};

// Decided once per process.
const DefaultTrust& defaultTrust();

}  // namespace velkor
