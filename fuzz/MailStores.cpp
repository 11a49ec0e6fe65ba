// Mail on this computer: with the first byte even, the rest is one Maildir message (in cur/);
// odd, an mbox file. The store is indexed as the launcher indexes it, and each message found
// is taken apart with GMime as the mail answers hand it over (bounded): its attachments, their
// names made safe for a path, and the content of every part.
#include "FuzzSupport.h"
#include "core/intelligence/mail/AttachmentName.h"
#include "core/intelligence/mail/MailIndex.h"
#include "core/intelligence/mail/MailMessageBytes.h"
#include "core/model/IndexPolicy.h"
#include "platform/FolderLister.h"
#include "platform/linux/GmimeMailParts.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace mivora;
  if (size == 0) return 0;
  const std::string_view rest = fuzz::textOf(data + 1, size - 1);
  const auto store = fuzz::freshInputFolder() / "Mail";
  if (data[0] % 2 == 0) {
    std::filesystem::create_directories(store / "new");
    std::filesystem::create_directories(store / "tmp");
    fuzz::writeFile(store / "cur" / "1715682600.M1P1.host:2,S", rest);
  } else {
    fuzz::writeFile(store / "inbox", rest);
  }
  static GmimeMailParts parts;
  static const std::shared_ptr<FolderLister> lister = FolderLister::shared();
  const auto index =
      MailIndex::build(*lister, {store.string()}, IndexPolicy::defaultPolicy(), 50);
  (void)index->knownPeople();
  for (const MailMessage& message : index->messages()) {
    const auto bytes = mailPartsBytes(message);
    if (!bytes) continue;
    for (const MailAttachmentPart& part : parts.attachments(*bytes)) {
      (void)AttachmentName::mended(part.fileName);
      (void)parts.partContent(*bytes, part.part);
    }
    (void)parts.partContent(*bytes, 0);
  }
  return 0;
}
