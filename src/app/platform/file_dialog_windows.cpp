// The chooser on Windows: GetOpenFileNameW of comdlg32.dll, loaded on first
// use, with the program's own declaration of the OPENFILENAMEW record. A zero
// result is a cancel or a failure; CommDlgExtendedError tells them apart.
#include <windows.h>

#include <cderr.h>

#include <array>
#include <cstdio>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/platform/file_dialog.h"
#include "app/platform/utf16.h"
#include "core/text.h"

namespace velkor {
namespace {

// The flag bits go to the dialog unchanged; maxFile is the path buffer's length in UTF-16 units,
// its terminator included, and a longer choice comes back as FNERR_BUFFERTOOSMALL.
constexpr std::uint32_t ofnExplorer = 0x80000;
constexpr std::uint32_t ofnFileMustExist = 0x1000;
constexpr std::uint32_t ofnPathMustExist = 0x800;
constexpr std::size_t maxFile = 4096;

// Must match OPENFILENAMEW field for field, because GetOpenFileNameW reads it through a pointer
// and checks structSize against it; the assert pins the 64-bit size.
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
using CommDlgExtendedErrorFn = DWORD(WINAPI*)();

// Both pointers stay null when comdlg32.dll does not load; one is null when its export is missing.
struct Comdlg32 {
  GetOpenFileNameFn getOpenFileName = nullptr;
  CommDlgExtendedErrorFn extendedError = nullptr;
};

// Yields null for a missing export, as GetProcAddress does.
template <class Fn>
Fn procedure(HMODULE lib, const char* name) {
  // Through void(*)(), the one function type GCC lets any other be cast to.
  return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddress(lib, name)));
}

// Resolved on the first call and kept for the process.
const Comdlg32& comdlg32() {
  // Initialised once per process, thread-safely by the language's rules for local statics, so a
  // failed load is cached and never retried; the library handle is never released.
  static const Comdlg32 fns = [] {
    HMODULE lib = LoadLibraryW(L"comdlg32.dll");
    if (lib == nullptr) return Comdlg32{};
    return Comdlg32{procedure<GetOpenFileNameFn>(lib, "GetOpenFileNameW"),
                    procedure<CommDlgExtendedErrorFn>(lib, "CommDlgExtendedError")};
  }();
  return fns;
}

// The common dialogs' own error codes have no system message text.
std::string dialogErrorText(DWORD code) {
  // A code with no case leaves what null and is shown by its hex value alone.
  const char* what = nullptr;
  switch (code) {
    case FNERR_BUFFERTOOSMALL: what = "FNERR_BUFFERTOOSMALL: the chosen path is longer than 4096 characters"; break;
    case FNERR_INVALIDFILENAME: what = "FNERR_INVALIDFILENAME: the file name is not valid"; break;
    case FNERR_SUBCLASSFAILURE: what = "FNERR_SUBCLASSFAILURE: out of memory"; break;
    case CDERR_DIALOGFAILURE: what = "CDERR_DIALOGFAILURE: the dialog could not be created"; break;
    case CDERR_STRUCTSIZE: what = "CDERR_STRUCTSIZE: wrong OPENFILENAMEW size"; break;
    case CDERR_INITIALIZATION: what = "CDERR_INITIALIZATION: out of memory"; break;
    case CDERR_MEMALLOCFAILURE: what = "CDERR_MEMALLOCFAILURE: out of memory"; break;
    case CDERR_LOADSTRFAILURE: what = "CDERR_LOADSTRFAILURE: a string resource could not be loaded"; break;
    case CDERR_FINDRESFAILURE:
    case CDERR_LOADRESFAILURE: what = "a dialog resource could not be loaded"; break;
    default: break;
  }
  // Room for "0x", eight hex digits and the terminator; %04lX pads to at least four upper-case
  // digits, so 0xABC prints as 0x0ABC.
  char codeText[16];
  std::snprintf(codeText, sizeof codeText, "0x%04lX", static_cast<unsigned long>(code));
  return std::string("common dialog error ") + codeText + (what ? std::string(" (") + what + ")" : std::string());
}

std::string systemMessage(DWORD code) {
  wchar_t* buf = nullptr;
  // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text and writes its address
  // through &buf, which is why it is freed with LocalFree.
  const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                     FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, code, 0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
  // When no message text exists the decimal code stands in; trimming removes the line break that
  // system messages end with.
  std::string text = n == 0 ? "error " + std::to_string(code)
                            : utf8FromUtf16(std::u16string_view(reinterpret_cast<const char16_t*>(buf), n));
  if (buf != nullptr) LocalFree(buf);
  return std::string(trimSpace(text));
}

}  // namespace

Result<std::string> chooseAddressFile() {
  // A zeroed buffer the dialog fills with a NUL-terminated path.
  std::u16string file(maxFile, u'\0');
  const std::array<std::string_view, 4> filterTexts = {"TXT 文件 (*.txt)", "*.txt", "所有文件 (*.*)", "*.*"};
  // Display-name and pattern pairs packed into one UTF-16 block that ends in two NULs.
  auto filter = utf16DoubleNull(filterTexts);
  if (!filter) return fail(filter.error());
  auto title = utf16z("选择接收地址 TXT 文件");
  if (!title) return fail(title.error());
  auto defExt = utf16z("txt");
  if (!defExt) return fail(defExt.error());

  // Every field not set below stays zero, so the dialog has no owner window and no hook.
  openFileName ofn{};
  ofn.structSize = sizeof(openFileName);
  // These pointers borrow from locals that live until the dialog has returned.
  ofn.filter = filter->c_str();
  ofn.file = file.data();
  ofn.maxFile = static_cast<std::uint32_t>(maxFile);
  ofn.title = title->c_str();
  ofn.flags = ofnExplorer | ofnFileMustExist | ofnPathMustExist;
  ofn.defExt = defExt->c_str();

  const Comdlg32& dialog = comdlg32();
  // Both are required, since a zero result cannot be read without the extended error; GetLastError
  // still holds the reason the load or lookup failed.
  if (dialog.getOpenFileName == nullptr || dialog.extendedError == nullptr)
    return fail(wrap("打开文件选择窗口失败", Error(systemMessage(GetLastError()))));
  if (dialog.getOpenFileName(&ofn) != 0) {
    // The view stops at the first NUL, dropping the buffer's unused tail.
    const std::u16string_view name(file.c_str());
    return std::string(trimSpace(utf8FromUtf16(name)));
  }
  // Zero means the user closed or cancelled the dialog; any other code is a failure, described by
  // dialogErrorText.
  const DWORD code = dialog.extendedError();
  if (code == 0) return std::string();  // cancelled
  return fail(wrap("打开文件选择窗口失败", Error(dialogErrorText(code))));
}

}  // namespace velkor
