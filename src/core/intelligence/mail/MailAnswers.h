#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/intelligence/mail/MailAnswer.h"
#include "core/intelligence/mail/MailIndex.h"
#include "core/intelligence/mail/MailRowFiles.h"
#include "core/model/SearchCandidate.h"
#include "core/model/SearchIntent.h"
#include "core/model/mail/MailMessage.h"
#include "core/understanding/planning/QueryPlan.h"
#include "platform/MailParts.h"

namespace mivora {

// Turns a mail plan and the mail header index into rows: the attachments of the matching
// messages (written out to be opened), files saved from mail, and the messages themselves,
// with a summary. Stateless; any thread, calls may overlap.
class MailAnswers {
 public:
  static constexpr int kAttachmentRows = 12;
  static constexpr int kMessagesWalked = 150;
  static constexpr std::size_t kAttachmentsGathered = 60;
  static constexpr int kEmailRows = 10;
  static constexpr int kEmailRowsBesideFiles = 4;

  // The answer of the index to the plan, or nothing when there would be no row (or a plan
  // without people has no subject words left).
  static std::optional<MailAnswer> compose(const QueryPlan& plan, const SearchIntent& intent,
                                           const MailIndex& index,
                                           const std::vector<SearchCandidate>& savedFiles,
                                           MailParts& parts, const MailRowFiles& files);

  // A message's row, opening `file` (the message file, or its written copy).
  static SearchCandidate emailCandidate(const MailMessage& message, const QueryPlan& plan, int rank,
                                        const std::string& section,
                                        const std::filesystem::path& file);
  // An attachment's row, opening the written file.
  static SearchCandidate attachmentCandidate(const std::filesystem::path& file,
                                             const MailMessage& message, int rank,
                                             const std::string& section);
  // The candidates with a path of the kind wanted, in their order.
  static std::vector<SearchCandidate> wantedFiles(const std::vector<SearchCandidate>& candidates,
                                                  QueryPlan::Wants wants);
  // The plan's people for headings ("alice smith", "bob" → "Alice Smith, Bob"), else "Mail".
  static std::string label(const QueryPlan& plan);
  static bool looksLikeScreenshot(std::string_view fileName);
  // The lower-case extensions of pictures.
  static bool isImageName(std::string_view fileName);

 private:
  static bool asksForAttachments(QueryPlan::Wants wants);
};

}  // namespace mivora
