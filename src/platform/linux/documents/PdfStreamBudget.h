#pragma once

#include <cstddef>
#include <optional>
#include <unordered_map>

#include <poppler/Object.h>

class Page;
class Stream;
class XRef;

namespace mivora {

// What a PDF page's streams inflate to, measured before poppler draws the page: a small file can
// hold a page whose content inflates to gigabytes, and poppler reads a page's content, forms and
// fonts as far as they go. Each stream is read in chunks and given up at the bound, so measuring
// costs no more than the bound in time and a chunk in memory. One thread at a time.
class PdfStreamBudget {
 public:
  // What one page's content streams, and the forms, fonts and other streams its resources and
  // annotations reach (images apart), may inflate to together. A page's text takes a few
  // kilobytes; a dense drawing with its fonts a few megabytes.
  static constexpr std::size_t kMaxPageBytes = std::size_t{32} << 20;
  // What measuring the pages of one document may inflate in all, each stream counted once.
  static constexpr std::size_t kMaxDocumentBytes = std::size_t{128} << 20;
  // The objects one page's measure visits; a page reaching more is given up.
  static constexpr int kMaxPageObjects = 20'000;

  explicit PdfStreamBudget(XRef* xref) : xref_(xref) {}

  // What the streams the page draws from inflate to; nothing when that passes the page bound,
  // the page reaches more objects than the bound, or the document's budget is spent.
  std::optional<std::size_t> pageBytes(Page& page);
  // What a stream that a measured page reaches inflates to; nothing when it was not measured.
  std::optional<std::size_t> measured(Ref stream) const;

 private:
  static constexpr std::size_t kTooLarge = static_cast<std::size_t>(-1);

  std::optional<std::size_t> streamBytes(Ref ref, Stream& stream);

  XRef* xref_;
  std::size_t documentLeft_ = kMaxDocumentBytes;
  std::unordered_map<Ref, std::size_t> sizes_;  // kTooLarge for a stream past the page bound
};

}  // namespace mivora
