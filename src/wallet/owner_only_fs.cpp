#include "wallet/owner_only_fs.h"

#include "core/utf8_path.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <aclapi.h>

#include <algorithm>
#include <vector>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace velkor {
namespace fs = std::filesystem;

Error fileSystemError(std::string_view op, const fs::path& path, std::error_code ec) {
  return Error(std::string(op) + " " + utf8FromPath(path) + ": " + ec.message());
}

namespace {

#ifdef _WIN32

std::error_code lastError() { return std::error_code(static_cast<int>(GetLastError()), std::system_category()); }

// A protected DACL with one entry: full access for the user this process runs
// as. Protection keeps the parent folder's inheritable entries out. On a
// folder the entry is inheritable, so what is later made inside it starts
// owner-only as well.
class OwnerOnlyAcl {
 public:
  OwnerOnlyAcl() = default;
  OwnerOnlyAcl(const OwnerOnlyAcl&) = delete;
  OwnerOnlyAcl& operator=(const OwnerOnlyAcl&) = delete;

  std::error_code init(bool forFolder) {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return lastError();
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    user_.resize(size);
    const BOOL gotUser = size != 0 && GetTokenInformation(token, TokenUser, user_.data(), size, &size);
    const std::error_code userError = gotUser ? std::error_code() : lastError();
    CloseHandle(token);
    if (userError) return userError;
    PSID sid = reinterpret_cast<TOKEN_USER*>(user_.data())->User.Sid;

    acl_.resize(sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD) + GetLengthSid(sid));
    PACL acl = reinterpret_cast<PACL>(acl_.data());
    const DWORD inherit = forFolder ? (OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE) : 0;
    if (!InitializeAcl(acl, static_cast<DWORD>(acl_.size()), ACL_REVISION) ||
        !AddAccessAllowedAceEx(acl, ACL_REVISION, inherit, FILE_ALL_ACCESS, sid) ||
        !InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION) ||
        !SetSecurityDescriptorDacl(&descriptor_, TRUE, acl, FALSE) ||
        !SetSecurityDescriptorControl(&descriptor_, SE_DACL_PROTECTED, SE_DACL_PROTECTED)) {
      return lastError();
    }
    attributes_.nLength = sizeof(attributes_);
    attributes_.lpSecurityDescriptor = &descriptor_;
    attributes_.bInheritHandle = FALSE;
    return {};
  }

  SECURITY_ATTRIBUTES* attributes() { return &attributes_; }
  PACL acl() { return reinterpret_cast<PACL>(acl_.data()); }

 private:
  std::vector<BYTE> user_;  // TOKEN_USER, which holds the SID the ACL points at
  std::vector<BYTE> acl_;
  SECURITY_DESCRIPTOR descriptor_{};
  SECURITY_ATTRIBUTES attributes_{};
};

}  // namespace

Result<bool> createOwnerOnlyDir(const fs::path& dir) {
  OwnerOnlyAcl acl;
  if (auto ec = acl.init(true)) return fail(fileSystemError("mkdir", dir, ec));
  if (CreateDirectoryW(dir.c_str(), acl.attributes())) return true;
  const std::error_code ec = lastError();
  if (ec.value() == ERROR_ALREADY_EXISTS) {
    std::error_code statusError;
    if (fs::is_directory(dir, statusError)) return false;
    return fail(fileSystemError("mkdir", dir, std::make_error_code(std::errc::not_a_directory)));
  }
  return fail(fileSystemError("mkdir", dir, ec));
}

Result<void> writeOwnerOnlyFile(const fs::path& path, std::string_view content) {
  OwnerOnlyAcl acl;
  if (auto ec = acl.init(false)) return fail(fileSystemError("open", path, ec));
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE | WRITE_DAC, 0, acl.attributes(), CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return fail(fileSystemError("open", path, lastError()));
  Result<void> result;
  // A file that existed keeps its old security on CREATE_ALWAYS; set it anew.
  const DWORD set = SetSecurityInfo(file, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                    nullptr, nullptr, acl.acl(), nullptr);
  if (set != ERROR_SUCCESS) {
    result = fail(fileSystemError("chmod", path, std::error_code(static_cast<int>(set), std::system_category())));
  }
  for (std::size_t done = 0; result && done < content.size();) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(content.size() - done, 1u << 30));
    DWORD written = 0;
    if (!WriteFile(file, content.data() + done, chunk, &written, nullptr)) {
      result = fail(fileSystemError("write", path, lastError()));
    }
    done += written;
  }
  if (result && !FlushFileBuffers(file)) result = fail(fileSystemError("flush", path, lastError()));
  if (!CloseHandle(file) && result) result = fail(fileSystemError("close", path, lastError()));
  if (!result) DeleteFileW(path.c_str());
  return result;
}

#else

std::error_code lastError() { return std::error_code(errno, std::generic_category()); }

}  // namespace

Result<bool> createOwnerOnlyDir(const fs::path& dir) {
  if (::mkdir(dir.c_str(), 0700) == 0) return true;
  const std::error_code ec = lastError();
  struct stat st;
  if (ec == std::errc::file_exists && ::stat(dir.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return false;
    return fail(fileSystemError("mkdir", dir, std::make_error_code(std::errc::not_a_directory)));
  }
  return fail(fileSystemError("mkdir", dir, ec));
}

Result<void> writeOwnerOnlyFile(const fs::path& path, std::string_view content) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return fail(fileSystemError("open", path, lastError()));
  Result<void> result;
  if (::fchmod(fd, 0600) != 0) result = fail(fileSystemError("chmod", path, lastError()));
  for (std::size_t done = 0; result && done < content.size();) {
    const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) result = fail(fileSystemError("write", path, lastError()));
    else done += static_cast<std::size_t>(n);
  }
  if (result && ::fsync(fd) != 0) result = fail(fileSystemError("fsync", path, lastError()));
  if (::close(fd) != 0 && result) result = fail(fileSystemError("close", path, lastError()));
  if (!result) ::unlink(path.c_str());
  return result;
}

#endif

Result<void> createOwnerOnlyDirs(const fs::path& dir) {
  fs::path partial;
  for (const auto& part : dir) {
    partial /= part;
    if (partial == partial.root_path() || part == "." || part == "..") continue;
    if (auto r = createOwnerOnlyDir(partial); !r) return fail(r.error());
  }
  return {};
}

}  // namespace velkor
