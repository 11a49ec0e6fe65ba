#include "core/model/mail/MailMessage.h"

namespace mivora {

std::vector<MailPerson> MailMessage::participants() const {
  std::vector<MailPerson> all;
  all.reserve(from.size() + to.size() + cc.size());
  all.insert(all.end(), from.begin(), from.end());
  all.insert(all.end(), to.begin(), to.end());
  all.insert(all.end(), cc.begin(), cc.end());
  return all;
}

std::string MailMessage::location() const {
  if (!mboxOffset) return path;
  return path + "#" + std::to_string(*mboxOffset);
}

}  // namespace mivora
