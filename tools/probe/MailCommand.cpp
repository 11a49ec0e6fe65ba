// mivora-probe mail index --home <dir> [--limit N]
// The mail stores of a home folder as the mail index reads them: the access found, the stores,
// how many messages were read (and how long it took) and the people written with most.
#include <chrono>

#include "core/intelligence/mail/MailAccess.h"
#include "core/intelligence/mail/MailIndex.h"
#include "core/model/IndexPolicy.h"
#include "platform/FolderLister.h"
#include "probe/Commands.h"

namespace mivora::probe {

using nlohmann::json;

namespace {

constexpr const char* kUsage =
    "usage: mail index --home <dir> [--limit N] | mail answer --home <dir> <query>";

const char* stateName(MailAccess::State state) {
  switch (state) {
    case MailAccess::State::ready: return "ready";
    case MailAccess::State::needsFullDiskAccess: return "needsFullDiskAccess";
    case MailAccess::State::notConfigured: return "notConfigured";
  }
  return "notConfigured";
}

json mailIndexCommand(const Arguments& arguments) {
  const std::string home = requiredOption(arguments, "--home");
  std::size_t limit = MailIndex::kDefaultMaxMessages;
  if (const auto given = option(arguments, "--limit")) limit = std::stoul(*given);
  const IndexPolicy& policy = IndexPolicy::defaultPolicy();
  const MailAccess access = MailAccess::check(home, policy, *FolderLister::shared());
  json result = {{"access", stateName(access.state)}, {"roots", access.roots}};
  if (!access.refusedFolder.empty()) result["refusedFolder"] = access.refusedFolder;
  const auto start = std::chrono::steady_clock::now();
  const auto index = access.state == MailAccess::State::ready
                         ? MailIndex::build(*FolderLister::shared(), access.roots, policy, limit)
                         : MailIndex::empty();
  const auto elapsed = std::chrono::steady_clock::now() - start;
  result["messageCount"] = index->messages().size();
  result["buildMs"] = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
  result["knownPeople"] = index->knownPeople();
  return result;
}

}  // namespace

json mailCommand(const Arguments& arguments) {
  if (arguments.size() > 1 && arguments[1] == "index") return mailIndexCommand(arguments);
  if (arguments.size() > 1 && arguments[1] == "answer") return mailAnswerCommand(arguments);
  throw UsageError(kUsage);
}

}  // namespace mivora::probe
