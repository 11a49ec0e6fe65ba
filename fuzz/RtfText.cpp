// The indexed text of a .rtf file, as the crawl extracts and screens it.
#include "FuzzSupport.h"
#include "core/model/CredentialText.h"
#include "core/store/FileIndexer.h"
#include "platform/DocumentText.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace mivora;
  const auto text = FileIndexer::extractRichText(*DocumentText::shared(),
                                                 fuzz::inputFile("input.rtf", data, size),
                                                 FileIndexer::kDocumentCharacterCap);
  if (text) (void)CredentialText::holdsCredential(*text);
  return 0;
}
