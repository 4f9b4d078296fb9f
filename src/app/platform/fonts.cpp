/*
 * Builds the ImGui font atlas. It picks a Chinese face covering every non-ASCII character of the
 * screen's texts, maps its file, and reads its height per em so that pixel sizes give the wanted
 * em size. Body, button and masked fonts are added from that face, each with its own glyph ranges.
 * A Latin face, when one loads, is merged into the masked font for the bullet. The Fonts object
 * keeps the ranges and mapped files, since the atlas uses them.
 */
#include "app/platform/fonts.h"

#include <optional>
#include <string>

#include "app/platform/font_files.h"
#include "app/screen/theme.h"
#include "app/screen/ui_strings.h"
#include "core/text.h"

namespace velkor {
namespace {

constexpr char32_t bullet = 0x2022;
// ImGui ranges are inclusive pairs ended by 0; this one pair holds only the bullet.
const ImWchar bulletRange[] = {bullet, bullet, 0};

// Advances by the byte length decodeUtf8 reports for each character.
std::u32string codePoints(std::string_view s) {
  std::u32string out;
  for (std::size_t i = 0; i < s.size();) {
    std::size_t len = 1;
    out.push_back(decodeUtf8(s, i, len));
    i += len;
  }
  return out;
}

template <class Texts>
void addTexts(ImFontGlyphRangesBuilder& b, const Texts& texts) {
  for (std::string_view t : texts) b.AddText(t.data(), t.data() + t.size());
}

ImFontConfig faceConfig(int index) {
  ImFontConfig cfg;
  cfg.FontNo = index;
  cfg.OversampleH = 1;  // CJK glyphs are dense already; 3 doubles the atlas
  cfg.OversampleV = 1;
  cfg.PixelSnapH = true;
  cfg.FontDataOwnedByAtlas = true;  // take the pointer as is, no copy (reset below)
  return cfg;
}

ImFont* addFace(ImFontAtlas& atlas, const MappedFile& file, const FontFile& face, float pixels,
                const ImVector<ImWchar>& ranges) {
  ImFontConfig cfg = faceConfig(face.index);
  // ImGui takes a non-const pointer; the loop before Build clears ownership, so the atlas never
  // frees the mapping.
  return atlas.AddFontFromMemoryTTF(const_cast<unsigned char*>(file.data()), static_cast<int>(file.size()),
                                    pixels, &cfg, ranges.Data);
}

}  // namespace

Result<std::unique_ptr<Fonts>> Fonts::load(ImFontAtlas& atlas, float scale) {
  std::unique_ptr<Fonts> f(new Fonts());

  std::string all;
  for (std::string_view t : text::bodyTexts) all += t;
  for (std::string_view t : text::buttonCaptions) all += t;
  std::u32string required;
  // Only non-ASCII characters decide the Chinese face; the bullet is left out because it may come
  // from the Latin face.
  for (char32_t c : codePoints(all))
    if (c > 0x7f && c != bullet) required.push_back(c);

  auto chineseFace = findChineseFont(required);
  if (!chineseFace) return fail(chineseFace.error());
  auto chineseFile = MappedFile::open(chineseFace->path);
  if (!chineseFile) return fail(chineseFile.error());
  // Kept in the Fonts object because the atlas reads the mapped bytes when it builds.
  f->chinese_ = std::make_unique<MappedFile>(std::move(*chineseFile));
  auto perEm = fontHeightPerEm(f->chinese_->data(), f->chinese_->size(), chineseFace->index);
  if (!perEm) return fail(perEm.error());

  {
    ImFontGlyphRangesBuilder b;
    // The common set plus the exact characters of the body texts, so a rarer character in them
    // still gets a glyph.
    b.AddRanges(atlas.GetGlyphRangesChineseSimplifiedCommon());
    addTexts(b, text::bodyTexts);
    b.BuildRanges(&f->bodyRanges_);
  }
  {
    ImFontGlyphRangesBuilder b;
    b.AddRanges(atlas.GetGlyphRangesDefault());
    addTexts(b, text::buttonCaptions);
    b.BuildRanges(&f->buttonRanges_);
  }
  // The Chinese font's bullet is a small dot on a wide advance; the Latin
  // font's reads as an ordinary password mask. Without one, keep the former.
  std::optional<FontFile> latinFace;
  std::optional<float> latinPerEm;
  // Any failure along this chain leaves latinFace empty, and the masked font falls back to the
  // Chinese face's bullet.
  if (auto face = findLatinFont(std::u32string(1, bullet))) {
    if (auto file = MappedFile::open(face->path)) {
      if (auto h = fontHeightPerEm(file->data(), file->size(), face->index)) {
        latinFace = *face;
        latinPerEm = *h;
        f->latin_ = std::make_unique<MappedFile>(std::move(*file));
      }
    }
  }
  {
    ImFontGlyphRangesBuilder b;
    b.AddRanges(atlas.GetGlyphRangesDefault());
    addTexts(b, text::maskedHints);
    if (!latinFace) b.AddChar(static_cast<ImWchar>(bullet));
    b.BuildRanges(&f->maskedRanges_);
  }

  // Pixel size is em size times height per em: with perEm 1.25, textSp 16 and scale 1.5 it would
  // be 1.25 × 16 × 1.5 = 30 pixels.
  const float body = *perEm * sizes::textSp * scale;
  const float button = *perEm * sizes::buttonTextSp * scale;
  f->body = addFace(atlas, *f->chinese_, *chineseFace, body, f->bodyRanges_);
  f->button = addFace(atlas, *f->chinese_, *chineseFace, button, f->buttonRanges_);
  f->masked = addFace(atlas, *f->chinese_, *chineseFace, body, f->maskedRanges_);
  // Merging into masked sizes the Latin bullet by its own face's height per em, so its em matches
  // the Chinese text's.
  if (latinFace && f->masked != nullptr) {
    ImFontConfig cfg = faceConfig(latinFace->index);
    cfg.MergeMode = true;
    cfg.DstFont = f->masked;
    atlas.AddFontFromMemoryTTF(const_cast<unsigned char*>(f->latin_->data()), static_cast<int>(f->latin_->size()),
                               *latinPerEm * sizes::textSp * scale, &cfg, bulletRange);
  }
  // AddFontFromMemoryTTF returns null when it cannot add a face.
  if (f->body == nullptr || f->button == nullptr || f->masked == nullptr)
    return fail("font atlas: the system font could not be read");
  // The atlas must never free the mapped files.
  for (ImFontConfig& cfg : atlas.ConfigData) cfg.FontDataOwnedByAtlas = false;
  if (!atlas.Build()) return fail("font atlas: build failed");
  // Key editors draw every character with the glyph of '*'.
  f->masked->AddRemapChar('*', bullet, true);
  return f;
}

}  // namespace velkor
