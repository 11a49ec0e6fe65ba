// The indexed text of a .rtf file, as the crawl extracts and screens it: read by the document
// reader (the helper program, in a process of its own) as the program reads it, and by the RTF
// reader itself in this process, where the fuzzer sees what it reaches.
#include "DocumentReaderCheck.h"
#include "FuzzSupport.h"
#include "core/model/CredentialText.h"
#include "core/store/FileIndexer.h"
#include "platform/linux/documents/RtfText.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace mivora;
  const auto extraction = FileIndexer::extractRichText(
      fuzz::documents(), fuzz::inputFile("input.rtf", data, size),
      FileIndexer::kDocumentCharacterCap);
  if (extraction.text) (void)CredentialText::holdsCredential(*extraction.text);
  fuzz::checkReaderRecovers(extraction);
  (void)RtfText::plainText(fuzz::textOf(data, size));
  return 0;
}
