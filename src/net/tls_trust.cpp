#include "net/tls_trust.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace velkor {
namespace {

#ifdef _WIN32

bool underWine() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// The host's bundles through Wine's Z: drive: Debian and Ubuntu, Fedora and
// RHEL, macOS and Alpine. ASCII only: curl (built without UNICODE) opens the
// file through the ANSI API.
constexpr const char* hostBundles[] = {
    R"(Z:\etc\ssl\certs\ca-certificates.crt)",
    R"(Z:\etc\pki\tls\certs\ca-bundle.crt)",
    R"(Z:\etc\ssl\cert.pem)",
};

DefaultTrust decide() {
  if (!underWine()) return {};
  for (const char* path : hostBundles) {
    const DWORD attributes = GetFileAttributesA(path);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return {path, {}, true};
  }
  std::string refusal =
      "HTTPS refused: under Wine the system's TLS does not check server certificates, and none of the host's CA "
      "bundles was found (";
  for (const char* path : hostBundles) {
    if (path != hostBundles[0]) refusal += ", ";
    refusal += path;
  }
  return {{}, refusal + ")"};
}

#else

DefaultTrust decide() { return {}; }

#endif

}  // namespace

const DefaultTrust& defaultTrust() {
  static const DefaultTrust trust = decide();
  return trust;
}

}  // namespace velkor
