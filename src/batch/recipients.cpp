#include "batch/recipients.h"

#include "send/address_file.h"

namespace velkor {

Result<std::vector<std::string>> loadRecipients(const std::string& path) {
  auto addresses = loadAddressFile(path);
  if (!addresses) return addresses;
  if (addresses->empty()) return fail("接收地址文件没有有效地址");
  return addresses;
}

}  // namespace velkor
