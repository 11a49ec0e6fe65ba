#include "core/intelligence/mail/MailIntelligence.h"

#include "core/intelligence/mail/MailAnswers.h"
#include "core/model/MetadataKey.h"
#include "core/model/UserSettings.h"
#include "platform/Paths.h"

namespace mivora {
namespace {

namespace fs = std::filesystem;

// "~/Maildir" for a folder inside the home folder, else the path as it is.
std::string shownFolder(const std::string& folder) {
  const fs::path home = paths::home();
  const fs::path relative = fs::path(folder).lexically_relative(home);
  if (!home.empty() && !relative.empty() && *relative.begin() != "..") {
    return "~/" + relative.string();
  }
  return folder;
}

std::string savedSummary(std::size_t count) {
  return std::to_string(count) + (count == 1 ? " file" : " files") + " saved from mail";
}

}  // namespace

MailIntelligence::Environment MailIntelligence::live(std::shared_ptr<MailParts> parts,
                                                     std::shared_ptr<FolderLister> lister,
                                                     std::shared_ptr<UserSettings> settings) {
  Environment environment;
  environment.library = std::make_shared<MailLibrary>(std::move(lister));
  environment.parts = std::move(parts);
  environment.files =
      std::make_shared<MailRowFiles>(environment.parts, MailRowFiles::defaultFolder());
  environment.policy = [settings = std::move(settings)] {
    return IndexPolicy::fromSettings(*settings);
  };
  return environment;
}

MailIntelligence::MailIntelligence(Environment environment)
    : environment_(std::move(environment)) {}

void MailIntelligence::rebuild(const std::string& home, std::function<void()> completion) {
  environment_.library->rebuild(home, environment_.policy(), std::move(completion));
}

std::optional<MailAnswer> MailIntelligence::answer(
    const QueryPlan& plan, const SearchIntent& intent,
    const std::vector<SearchCandidate>& savedFiles) const {
  if (plan.source != QueryPlan::Source::mail) return std::nullopt;
  // The index never changes once made, so it is read without holding the library's lock.
  const std::shared_ptr<const MailIndex> index = environment_.library->index();
  const MailAccess access = environment_.library->access();
  if (!index->messages().empty()) {
    return MailAnswers::compose(plan, intent, *index, savedFiles, *environment_.parts,
                                *environment_.files);
  }
  MailAnswer answer;
  const std::string section = "Saved from mail · " + MailAnswers::label(plan);
  for (SearchCandidate& saved : MailAnswers::wantedFiles(savedFiles, plan.wants)) {
    saved.metadata()[std::string(MetadataKey::section)] = section;
    saved.metadata()[std::string(MetadataKey::why)] = std::string(ReasonTag::mailAttachment);
    answer.candidates.push_back(std::move(saved));
  }
  if (access.state == MailAccess::State::needsFullDiskAccess) {
    answer.candidates.push_back(accessCandidate(access.refusedFolder));
    answer.summary = kAccessSummary;
    answer.needsAccess = true;
    return answer;
  }
  if (answer.candidates.empty()) return std::nullopt;
  answer.summary = savedSummary(answer.candidates.size());
  return answer;
}

SearchCandidate MailIntelligence::accessCandidate(const std::string& refusedFolder) {
  SearchCandidate::Fields fields;
  fields.id = kAccessId;
  fields.type = SearchCandidateType::systemToggle;
  fields.title = kAccessTitle;
  fields.subtitle = "Orvanta may not read the mail folder " + shownFolder(refusedFolder) +
                    ". Give your user read access to it.";
  fields.localScore = 1.0;
  fields.metadata = {{std::string(MetadataKey::systemToggle), "allowFullDiskAccess"},
                     {std::string(MetadataKey::section), "Mail"}};
  return SearchCandidate(std::move(fields));
}

}  // namespace mivora
