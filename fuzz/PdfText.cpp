// The indexed text of a PDF file, as the crawl extracts and screens it: read by the document
// reader, the helper program that reads documents in a process of its own, as the program reads
// it. A document that crashes or exhausts the helper gives no text; the next one is read by a
// helper started afresh.
#include "DocumentReaderCheck.h"
#include "FuzzSupport.h"
#include "core/model/CredentialText.h"
#include "core/store/FileIndexer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace mivora;
  const auto extraction = FileIndexer::extractPDFText(
      fuzz::documents(), fuzz::inputFile("input.pdf", data, size),
      FileIndexer::kDocumentCharacterCap, FileIndexer::kPdfPages);
  if (extraction.text) (void)CredentialText::holdsCredential(*extraction.text);
  fuzz::checkReaderRecovers(extraction);
  return 0;
}
