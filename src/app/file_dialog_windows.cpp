// The chooser on Windows: GetOpenFileNameW of comdlg32.dll, loaded on first
// use, with the program's own declaration of the OPENFILENAMEW record.
#include <windows.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/file_dialog.h"
#include "app/utf16.h"
#include "core/text.h"

namespace velkor {
namespace {

// The flag bits are handed to the dialog unchanged; maxFile is the path buffer's length in UTF-16
// units, terminator included.
constexpr std::uint32_t ofnExplorer = 0x80000;
constexpr std::uint32_t ofnFileMustExist = 0x1000;
constexpr std::uint32_t ofnPathMustExist = 0x800;
constexpr std::size_t maxFile = 4096;

// Mirrors the system's OPENFILENAMEW field for field, because GetOpenFileNameW reads it through a
// pointer; reordering or resizing a field breaks the layout the assert below checks.
struct openFileName {
  std::uint32_t structSize;
  void* owner;
  void* instance;
  const char16_t* filter;
  char16_t* customFilter;
  std::uint32_t maxCustomFilter;
  std::uint32_t filterIndex;
  char16_t* file;
  std::uint32_t maxFile;
  char16_t* fileTitle;
  std::uint32_t maxFileTitle;
  const char16_t* initialDir;
  const char16_t* title;
  std::uint32_t flags;
  std::uint16_t fileOffset;
  std::uint16_t fileExtension;
  const char16_t* defExt;
  std::intptr_t custData;
  void* fnHook;
  const char16_t* templateName;
  void* pvReserved;
  std::uint32_t dwReserved;
  std::uint32_t flagsEx;
};
static_assert(sizeof(void*) != 8 || sizeof(openFileName) == 152, "OPENFILENAMEW is 152 bytes on 64-bit Windows");

using GetOpenFileNameFn = BOOL(WINAPI*)(openFileName*);

// Resolved on the first call and kept for the process.
GetOpenFileNameFn comdlg32GetOpenFileName() {
  // A function-local static is set once, so a failed load stays cached as a null pointer and later
  // calls fail without retrying; the library is never freed.
  static const GetOpenFileNameFn fn = [] {
    HMODULE lib = LoadLibraryW(L"comdlg32.dll");
    if (lib == nullptr) return GetOpenFileNameFn{};
    // Through void(*)(), the one function type GCC lets any other be cast to.
    return reinterpret_cast<GetOpenFileNameFn>(reinterpret_cast<void (*)()>(GetProcAddress(lib, "GetOpenFileNameW")));
  }();
  return fn;
}

std::string systemMessage(DWORD code) {
  wchar_t* buf = nullptr;
  // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text and writes its address
  // through &buf, which is why it is released with LocalFree.
  const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                     FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, code, 0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
  // With no message text the decimal code stands in; the trim removes the line break that system
  // messages end with.
  std::string text = n == 0 ? "error " + std::to_string(code)
                            : utf8FromUtf16(std::u16string_view(reinterpret_cast<const char16_t*>(buf), n));
  if (buf != nullptr) LocalFree(buf);
  return std::string(trimSpace(text));
}

}  // namespace

Result<std::string> chooseAddressFile() {
  // The dialog writes a NUL-terminated path into this zeroed buffer.
  std::u16string file(maxFile, u'\0');
  const std::array<std::string_view, 4> filterTexts = {"TXT 文件 (*.txt)", "*.txt", "所有文件 (*.*)", "*.*"};
  // The filter is display-name and pattern pairs packed into one UTF-16 block that ends in two
  // NULs.
  auto filter = utf16DoubleNull(filterTexts);
  if (!filter) return fail(filter.error());
  auto title = utf16z("选择接收地址 TXT 文件");
  if (!title) return fail(title.error());
  auto defExt = utf16z("txt");
  if (!defExt) return fail(defExt.error());

  // Every field not set below stays zero, so the dialog has no owner window and no hook.
  openFileName ofn{};
  ofn.structSize = sizeof(openFileName);
  ofn.filter = filter->c_str();
  ofn.file = file.data();
  ofn.maxFile = static_cast<std::uint32_t>(maxFile);
  ofn.title = title->c_str();
  ofn.flags = ofnExplorer | ofnFileMustExist | ofnPathMustExist;
  ofn.defExt = defExt->c_str();

  const GetOpenFileNameFn getOpenFileName = comdlg32GetOpenFileName();
  // GetLastError here still reports why the load or the lookup failed.
  if (getOpenFileName == nullptr) return fail(wrap("打开文件选择窗口失败", Error(systemMessage(GetLastError()))));
  const BOOL chosen = getOpenFileName(&ofn);
  // Read straight after the call, before any other call can overwrite it.
  const DWORD lastError = GetLastError();
  if (chosen != 0) {
    // The view stops at the first NUL, dropping the unused rest of the buffer.
    const std::u16string_view name(file.c_str());
    return std::string(trimSpace(utf8FromUtf16(name)));
  }
  // A zero result with no error set is taken as a cancel and returned as an empty path.
  if (lastError == 0) return std::string();
  return fail(wrap("打开文件选择窗口失败", Error(systemMessage(lastError))));
}

}  // namespace velkor
