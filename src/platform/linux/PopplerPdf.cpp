#include "platform/linux/PopplerPdf.h"

#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-global.h>
#include <poppler/cpp/poppler-page.h>

#include <climits>
#include <mutex>

namespace mivora {
namespace {

// Poppler reports every oddity of a damaged document on standard error; the index reads
// thousands of documents the user never asked about, so its messages are dropped.
void silencePoppler() {
  static std::once_flag once;
  std::call_once(
      once, [] { poppler::set_debug_error_function([](const std::string&, void*) {}, nullptr); });
}

}  // namespace

PopplerPdf::PopplerPdf(std::string bytes, std::unique_ptr<poppler::document> document)
    : bytes_(std::move(bytes)), document_(std::move(document)) {}

PopplerPdf::~PopplerPdf() = default;

std::unique_ptr<PopplerPdf> PopplerPdf::open(std::string bytes) {
  if (bytes.empty() || bytes.size() > static_cast<std::size_t>(INT_MAX)) return nullptr;
  silencePoppler();
  // Loaded from a buffer the object keeps, as poppler does not copy it.
  std::unique_ptr<PopplerPdf> pdf(new PopplerPdf(std::move(bytes), nullptr));
  pdf->document_.reset(poppler::document::load_from_raw_data(pdf->bytes_.data(),
                                                             static_cast<int>(pdf->bytes_.size())));
  if (!pdf->document_ || pdf->document_->is_locked()) return nullptr;
  return pdf;
}

int PopplerPdf::pageCount() const { return document_->pages(); }

std::optional<std::string> PopplerPdf::pageText(int index) const {
  if (index < 0 || index >= document_->pages()) return std::nullopt;
  const std::unique_ptr<poppler::page> page(document_->create_page(index));
  if (!page) return std::nullopt;
  const poppler::byte_array utf8 =
      page->text(poppler::rectf(), poppler::page::non_raw_non_physical_layout).to_utf8();
  if (utf8.empty()) return std::nullopt;
  return std::string(utf8.begin(), utf8.end());
}

}  // namespace mivora
