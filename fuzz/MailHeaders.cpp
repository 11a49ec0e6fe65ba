// Mail header text: a download's origin lines (addresses or mail links), a sender matched
// against a person, and encoded words.
#include "FuzzSupport.h"
#include "core/model/mail/MailSenderMatch.h"
#include "core/model/mail/MailText.h"
#include "core/store/ProvenanceService.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace mivora;
  const std::string_view text = fuzz::textOf(data, size);
  (void)ProvenanceService::mailOrigin(fuzz::linesOf(text));
  (void)senderMatches(text, {"anna", "müller"});
  (void)MailText::decodeWords(text);
  return 0;
}
