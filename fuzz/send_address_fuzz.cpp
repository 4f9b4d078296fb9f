// Recipient files: every kept token is trimmed, non-empty, not a comment,
// holds no separator and comes once; the list equals a plain split-and-set
// reading of the same bytes (after a leading byte-order mark), and reading the
// bytes from a file gives the same.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/text.h"
#include "fault.h"
#include "send/address_file.h"

using namespace velkor;
using velkor::fuzz::fault;

namespace {

constexpr std::string_view separators("\t\n\r ,;", 6);

std::vector<std::string> reference(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);  // a leading byte-order mark is no token's
  std::vector<std::string> out;
  std::unordered_set<std::string> seen;
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t end = std::min(text.find_first_of(separators, i), text.size());
    const std::string_view token = trimSpace(text.substr(i, end - i));
    if (!token.empty() && token[0] != '#' && seen.emplace(token).second) out.emplace_back(token);
    i = end + 1;
  }
  return out;
}

// One file per process, removed at exit.
struct ScratchFile {
  std::string path = "/tmp/velkor_send_address_fuzz." + std::to_string(getpid());
  ~ScratchFile() { std::remove(path.c_str()); }
};

const std::string& scratchFile() {
  static const ScratchFile file;
  return file.path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string_view> tokens = addressFileTokens(text);

  std::unordered_set<std::string_view> seen;
  for (const std::string_view t : tokens) {
    if (t.empty()) fault("empty token");
    if (t.front() == '#') fault("comment kept");
    if (t.find_first_of(separators) != std::string_view::npos) fault("token holds a separator");
    if (trimSpace(t) != t) fault("token not trimmed");
    if (t.data() < text.data() || t.data() + t.size() > text.data() + text.size()) fault("token outside the text");
    if (!seen.insert(t).second) fault("token repeated");
  }
  if (std::vector<std::string>(tokens.begin(), tokens.end()) != reference(text)) fault("differs from the reference");

  std::FILE* f = std::fopen(scratchFile().c_str(), "wb");
  if (!f || std::fwrite(data, 1, size, f) != size || std::fclose(f) != 0) fault("cannot write the scratch file");
  auto loaded = loadAddressFile("  " + scratchFile() + "\t");
  if (!loaded || *loaded != std::vector<std::string>(tokens.begin(), tokens.end())) fault("file read differs");
  return 0;
}
