#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/intelligence/mail/MailAnswer.h"
#include "core/intelligence/mail/MailLibrary.h"
#include "core/intelligence/mail/MailRowFiles.h"
#include "core/model/IndexPolicy.h"
#include "core/model/SearchCandidate.h"
#include "core/model/SearchIntent.h"
#include "core/model/UserSettings.h"
#include "core/understanding/planning/QueryPlan.h"
#include "platform/MailParts.h"

namespace mivora {

// The process's mail service: answers mail questions from the current mail index of its
// `MailLibrary` (MailAnswers), from files saved from mail while there is none, and with a row
// asking for access while the mail folders cannot be read. Nothing of mail is stored. Any
// thread.
class MailIntelligence {
 public:
  static constexpr const char* kAccessId = "toggle:allowFullDiskAccess";
  static constexpr const char* kAccessTitle = "Allow Orvanta to search Mail";
  // Shown under the query while every mail folder refuses reading (its file permissions).
  static constexpr const char* kAccessSummary =
      "Orvanta cannot read your mail folder. Give your user read access to it to search mail";

  struct Environment {
    std::shared_ptr<MailLibrary> library;
    std::shared_ptr<MailParts> parts;
    std::shared_ptr<const MailRowFiles> files;
    // The folders the mail walk leaves out: the index policy of the settings at the time.
    std::function<IndexPolicy()> policy;
  };

  // A library of its own listing folders through `lister`, the MIME reader `parts`, files
  // written to `MailRowFiles::defaultFolder()`, the index policy of `settings`.
  static Environment live(std::shared_ptr<MailParts> parts, std::shared_ptr<FolderLister> lister,
                          std::shared_ptr<UserSettings> settings);

  explicit MailIntelligence(Environment environment);

  MailLibrary& library() const { return *environment_.library; }
  std::vector<std::string> knownPeople() const { return environment_.library->knownPeople(); }

  // MailLibrary::rebuild with the current index policy: `completion` runs on the rebuild's
  // thread once a new index is installed, never when access is refused or a build runs.
  void rebuild(const std::string& home, std::function<void()> completion);

  // The answer to a mail plan, offered the files saved from mail by the plan's people; nothing
  // for other plans or when there is nothing to show.
  std::optional<MailAnswer> answer(const QueryPlan& plan, const SearchIntent& intent,
                                   const std::vector<SearchCandidate>& savedFiles) const;

  // The row asking for access; its subtitle names the mail folder that could not be read.
  static SearchCandidate accessCandidate(const std::string& refusedFolder);

 private:
  Environment environment_;
};

}  // namespace mivora
