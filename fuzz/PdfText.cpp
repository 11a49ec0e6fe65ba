// The indexed text of a PDF file, as the crawl extracts and screens it.
#include "FuzzSupport.h"
#include "core/model/CredentialText.h"
#include "core/store/FileIndexer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace mivora;
  const auto text = FileIndexer::extractPDFText(fuzz::inputFile("input.pdf", data, size),
                                                FileIndexer::kDocumentCharacterCap,
                                                FileIndexer::kPdfPages);
  if (text) (void)CredentialText::holdsCredential(*text);
  return 0;
}
