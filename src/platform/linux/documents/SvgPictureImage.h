#pragma once

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "platform/PdfPageImage.h"

namespace mivora {

// The largest SVG file drawn, and the most a compressed one (SVGZ) may inflate to.
inline constexpr std::size_t kMaxSvgFileBytes = std::size_t{16} << 20;
inline constexpr std::size_t kMaxSvgInflatedBytes = std::size_t{32} << 20;
// The most pixels the pictures an SVG carries in itself (as data: addresses) may declare
// together: decoded whole at 4 bytes a pixel, about 100 MB.
inline constexpr std::int64_t kMaxSvgCarriedPixels = 24'000'000;

// Whether Qt's image readers name the format of an SVG drawing so ("svg", or "svgz" for a
// compressed one).
bool isSvgFormat(const QByteArray& format);

// The SVG document `xml` as it draws from what it holds alone. Left out are every element that
// links to anything but a part of the document itself (a picture, a document or a font named by
// path or address: opening it may take any memory, or wait for ever on a FIFO), the processing
// instructions (one may name a style sheet to read) and the document type declaration (its
// entities are expanded already). A picture it carries as a data: address stays when its format
// tells its size in its headers (PNG, JPEG, WebP, GIF or BMP, never another drawing) and the
// pictures kept so far, in document order, declare at most kMaxSvgCarriedPixels with it.
// Nothing when `xml` is not well-formed.
std::optional<QByteArray> selfContainedSvg(std::string_view xml);

// The SVG (or SVGZ) file drawn from what it holds alone (`selfContainedSvg`), fitted into a
// square of `pixelSide` pixels (never enlarged; one that tells no size fills it). Nothing when
// the file is not a regular file of at most kMaxSvgFileBytes, does not inflate within
// kMaxSvgInflatedBytes, or is no drawing. Its text needs a GUI application's fonts: one on Qt's
// offscreen platform is made for the process when there is no application yet, so the first
// drawing must come on the main thread of a process that has none (the document reader).
std::optional<PdfPageImage> drawSvgPicture(const std::filesystem::path& file, int pixelSide);

}  // namespace mivora
