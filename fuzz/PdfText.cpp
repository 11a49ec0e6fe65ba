// The indexed text of a PDF file, as the crawl extracts and screens it.
#include "FuzzSupport.h"
#include "core/model/CredentialText.h"
#include "core/store/FileIndexer.h"
#include "platform/DocumentText.h"
#include "platform/linux/PopplerPdf.h"

// Poppler reads its character tables afresh whenever a document opens while none is open; one
// kept open lets the inputs cost only their own parsing.
static const auto kTablesLoaded = mivora::PopplerPdf::open(
    "%PDF-1.0\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n"
    "2 0 obj<</Type/Pages/Kids[]/Count 0>>endobj\ntrailer<</Root 1 0 R>>\n%%EOF\n");

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace mivora;
  const auto text = FileIndexer::extractPDFText(*DocumentText::shared(),
                                                fuzz::inputFile("input.pdf", data, size),
                                                FileIndexer::kDocumentCharacterCap,
                                                FileIndexer::kPdfPages);
  if (text) (void)CredentialText::holdsCredential(*text);
  return 0;
}
