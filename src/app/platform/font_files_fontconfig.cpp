/*
 * Finds a font file on Linux through fontconfig: it walks the sorted candidate list for a language
 * pattern and takes the first face whose character set holds every required character. The pattern
 * and the sorted set are held by unique_ptrs, so every return frees them.
 */
#include <fontconfig/fontconfig.h>

#include <memory>

#include "app/platform/font_files.h"

namespace velkor {
namespace {

// The first font of fontconfig's ordered list for `pattern` that has every
// character of `required`. FcFontMatch alone would return a font even when
// none covers the text.
Result<FontFile> findCovering(const char* pattern, std::u32string_view required) {
  if (FcInit() == FcFalse) return fail("fontconfig: initialisation failed");
  std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)> pat(
      FcNameParse(reinterpret_cast<const FcChar8*>(pattern)), FcPatternDestroy);
  if (!pat) return fail(std::string("fontconfig: bad pattern ") + pattern);
  // Applies the configuration's and the default substitutions, so the sort ranks fonts as it would
  // for any application asking with this pattern.
  FcConfigSubstitute(nullptr, pat.get(), FcMatchPattern);
  FcDefaultSubstitute(pat.get());
  FcResult res = FcResultNoMatch;
  std::unique_ptr<FcFontSet, decltype(&FcFontSetDestroy)> set(
      FcFontSort(nullptr, pat.get(), FcFalse, nullptr, &res), FcFontSetDestroy);
  if (!set) return fail(std::string("fontconfig: no font for ") + pattern);
  for (int i = 0; i < set->nfont; ++i) {
    FcPattern* font = set->fonts[i];
    FcCharSet* chars = nullptr;
    FcChar8* file = nullptr;
    int index = 0;
    if (FcPatternGetCharSet(font, FC_CHARSET, 0, &chars) != FcResultMatch ||
        FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch)
      continue;
    // A face with no index entry keeps 0.
    FcPatternGetInteger(font, FC_INDEX, 0, &index);
    bool covers = true;
    // An empty required string lets the first font with a charset and a file win.
    for (char32_t c : required) {
      if (FcCharSetHasChar(chars, c) == FcFalse) {
        covers = false;
        break;
      }
    }
    // The file name points into set, so it is copied into the std::string before set is destroyed
    // on return.
    if (covers) return FontFile{reinterpret_cast<const char*>(file), index};
  }
  return fail(std::string("no installed font covers the screen's text (") + pattern + ")");
}

}  // namespace

Result<FontFile> findChineseFont(std::u32string_view required) {
  return findCovering("sans-serif:lang=zh-cn", required);
}

Result<FontFile> findLatinFont(std::u32string_view required) {
  return findCovering("sans-serif:lang=en", required);
}

}  // namespace velkor
