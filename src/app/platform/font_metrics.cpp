// Reads the few font header fields that size a face by its em.
#include <cstdint>

#include "app/platform/font_files.h"

namespace velkor {
namespace {

// Big-endian reads with no bounds check of their own; each caller checks its offset against size
// first.
std::uint32_t be32(const unsigned char* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}
std::uint16_t be16(const unsigned char* p) { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }

}  // namespace

Result<float> fontHeightPerEm(const unsigned char* data, std::size_t size, int index) {
  auto bad = [] { return fail("font file: malformed table directory"); };
  std::size_t face = 0;
  if (size >= 12 && be32(data) == 0x74746366) {  // "ttcf": a collection
    const std::uint32_t count = be32(data + 8);
    // Face offsets start at byte 12, four bytes each: with count 3 the file must hold at least 24
    // bytes.
    if (index < 0 || static_cast<std::uint32_t>(index) >= count || size < 12 + 4 * count) return bad();
    face = be32(data + 12 + 4 * static_cast<std::size_t>(index));
  }
  // The offset table is 12 bytes with its table count at byte 4; each record after it is 16 bytes,
  // the tag first and the offset at byte 8.
  if (face + 12 > size) return bad();
  const std::uint16_t tables = be16(data + face + 4);
  if (face + 12 + 16 * std::size_t{tables} > size) return bad();
  std::size_t head = 0, hhea = 0;
  for (std::uint16_t t = 0; t < tables; ++t) {
    const unsigned char* rec = data + face + 12 + 16 * std::size_t{t};
    const std::uint32_t tag = be32(rec), offset = be32(rec + 8);
    if (tag == 0x68656164) head = offset;  // "head"
    if (tag == 0x68686561) hhea = offset;  // "hhea"
  }
  // An offset of 0 counts as missing; unitsPerEm sits at byte 18 of head, ascender and descender
  // at bytes 4 and 6 of hhea.
  if (head == 0 || hhea == 0 || head + 20 > size || hhea + 8 > size) return bad();
  const std::uint16_t unitsPerEm = be16(data + head + 18);
  const auto ascender = static_cast<std::int16_t>(be16(data + hhea + 4));
  const auto descender = static_cast<std::int16_t>(be16(data + hhea + 6));
  if (unitsPerEm == 0 || ascender - descender <= 0) return bad();
  // For example ascender 1000, descender -250 and 1000 units per em give 1250 / 1000 = 1.25.
  return static_cast<float>(ascender - descender) / unitsPerEm;
}

}  // namespace velkor
