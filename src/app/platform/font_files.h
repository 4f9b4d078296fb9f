// Finding installed system fonts by the characters they must cover.
#pragma once

#include <string>
#include <string_view>

#include "core/error.h"

namespace velkor {

struct FontFile {
  std::string path;
  int index = 0;  // face index inside a collection (.ttc)
};

// The best installed sans-serif font for Simplified Chinese that has a glyph
// for every character of `required`.
Result<FontFile> findChineseFont(std::u32string_view required);
// The best installed Latin sans-serif font that has every character of `required`.
Result<FontFile> findLatinFont(std::u32string_view required);

// Ascender minus descender over units per em, from the face's hhea and head
// tables: the pixel size that gives a wanted em size is em times this.
Result<float> fontHeightPerEm(const unsigned char* data, std::size_t size, int index);

}  // namespace velkor
