// The indexed text of a plain text file, as the crawl reads and screens it.
#include "FuzzSupport.h"
#include "core/model/CredentialText.h"
#include "core/store/FileIndexer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace mivora;
  const auto text = FileIndexer::readText(fuzz::inputFile("input.txt", data, size));
  if (text) (void)CredentialText::holdsCredential(*text);
  return 0;
}
