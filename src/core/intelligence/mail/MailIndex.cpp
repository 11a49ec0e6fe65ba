#include "core/intelligence/mail/MailIndex.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <unordered_map>

#include "core/intelligence/mail/MailStoreWalk.h"
#include "core/model/IndexPolicy.h"
#include "core/model/mail/MailHeaderParser.h"
#include "core/model/mail/MailText.h"
#include "core/runtime/FanOut.h"
#include "core/runtime/ThreadPool.h"
#include "platform/UserStorage.h"

namespace mivora {
namespace {

// The most of each message read for its headers (the parser looks at less).
constexpr std::size_t kHeaderReadBytes = 40000;
constexpr std::size_t kKnownPeopleMessages = 20000;
constexpr std::size_t kMaxKnownPeople = 500;
constexpr std::size_t kChunksPerWorker = 4;

// The processors this process may run on (fewer than the machine's under an affinity mask).
std::size_t activeProcessorCount() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof(set), &set) == 0 && CPU_COUNT(&set) > 0) {
    return static_cast<std::size_t>(CPU_COUNT(&set));
  }
  return std::max(1u, std::thread::hardware_concurrency());
}

// The header bytes of a message: a Maildir file from its start, an mbox message from the line
// after its "From " line. `pending` is set when its storage waits.
std::optional<std::string> headerBytes(const MailFileItem& item, bool& pending) {
  const std::size_t wanted =
      item.mboxOffset
          ? static_cast<std::size_t>(std::min<std::uint64_t>(item.mboxLength, kHeaderReadBytes))
          : kHeaderReadBytes;
  UserStorage::Answer<std::string> read =
      UserStorage::shared()->readAt(item.path, item.mboxOffset.value_or(0), wanted);
  pending = read.pending();
  std::optional<std::string>& bytes = read.value;
  if (!bytes || !item.mboxOffset) return std::move(bytes);
  const std::size_t lineEnd = bytes->find('\n');
  if (lineEnd == std::string::npos) return std::string();
  bytes->erase(0, lineEnd + 1);
  return std::move(bytes);
}

// The message of an item; its path moves into the message, so the paths are held once.
std::optional<MailMessage> messageOf(MailFileItem& item, bool& pending) {
  const std::optional<std::string> bytes = headerBytes(item, pending);
  if (!bytes) return std::nullopt;
  std::optional<MailMessage> message = parseMailHeaders(*bytes, std::move(item.path));
  if (!message) return std::nullopt;
  message->mboxOffset = item.mboxOffset;
  message->mboxLength = item.mboxLength;
  if (!message->date) message->date = item.modified;
  return message;
}

// Parses the items on the shared pool, one worker per processor taking small chunks in turn,
// so slow files do not hold up the rest. Each message lands in its item's slot, so the order
// survives; the items are released before the messages are gathered. The files whose storage
// waits are added to `pending`.
std::vector<MailMessage> parseAll(std::vector<MailFileItem> items,
                                  const std::function<bool()>& isCancelled,
                                  std::vector<std::string>& pending) {
  const std::size_t workers = activeProcessorCount();
  const std::size_t chunkSize = std::max<std::size_t>(1, items.size() / (kChunksPerWorker * workers));
  std::vector<MailMessage> slots(items.size());  // an empty path marks a skipped item
  std::vector<char> waited(items.size(), 0);     // the item's storage waits
  std::atomic<std::size_t> nextChunk{0};
  std::vector<std::function<bool()>> jobs;
  for (std::size_t w = 0; w < std::min(workers, items.size()); ++w) {
    jobs.emplace_back([&] {
      while (true) {
        const std::size_t begin = nextChunk.fetch_add(chunkSize);
        if (begin >= items.size()) return true;
        const std::size_t end = std::min(begin + chunkSize, items.size());
        for (std::size_t i = begin; i < end; ++i) {
          if (isCancelled && isCancelled()) return true;
          bool itemWaited = false;
          if (std::optional<MailMessage> message = messageOf(items[i], itemWaited)) {
            slots[i] = std::move(*message);  // every slot has one writer
          }
          waited[i] = itemWaited ? 1 : 0;
        }
      }
    });
  }
  fanOutAndWait<bool>(ThreadPool::shared(), std::move(jobs), [](bool&&) {});
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (waited[i] != 0) pending.push_back(std::move(items[i].path));
  }
  std::vector<MailFileItem>().swap(items);
  std::erase_if(slots, [](const MailMessage& message) { return message.path.empty(); });
  return slots;
}

// Puts the messages in index order without a second array of messages: a stable sort of
// their positions, then the permutation applied in place, cycle by cycle.
void sortIntoIndexOrder(std::vector<MailMessage>& messages) {
  std::vector<std::uint32_t> order(messages.size());
  for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  std::ranges::stable_sort(order, [&messages](std::uint32_t a, std::uint32_t b) {
    return messages[a].date.value_or(kDistantPast) > messages[b].date.value_or(kDistantPast);
  });
  for (std::uint32_t start = 0; start < order.size(); ++start) {
    if (order[start] == start) continue;
    MailMessage held = std::move(messages[start]);
    std::uint32_t at = start;
    while (order[at] != start) {
      const std::uint32_t from = order[at];
      messages[at] = std::move(messages[from]);
      order[at] = at;
      at = from;
    }
    messages[at] = std::move(held);
    order[at] = at;
  }
}

// The folded words of a subject, each with a blank in front: " q3 report final".
std::string subjectWordsText(std::string_view subject) {
  std::string text;
  for (const std::string& word : MailText::tokens(subject)) {
    text.push_back(' ');
    text.append(word);
  }
  return text;
}

bool subjectHasWordsBeginning(std::string_view subjectText,
                              const std::vector<std::vector<std::string>>& wordTokens) {
  return std::ranges::all_of(wordTokens, [&subjectText](const std::vector<std::string>& tokens) {
    if (tokens.empty()) return !subjectText.empty();
    return std::ranges::all_of(tokens, [&subjectText](const std::string& token) {
      return subjectText.find(" " + token) != std::string_view::npos;
    });
  });
}

}  // namespace

MailIndex::MailIndex(std::vector<MailMessage> messages, std::vector<std::string> pendingPlaces)
    : messages_(std::move(messages)), pendingPlaces_(std::move(pendingPlaces)) {
  sortIntoIndexOrder(messages_);
  subjectWordsStart_.reserve(messages_.size() + 1);
  participantsStart_.reserve(messages_.size() + 1);
  std::unordered_map<std::string, std::uint32_t> personIds;  // name, NUL, address
  for (const MailMessage& message : messages_) {
    subjectWordsStart_.push_back(static_cast<std::uint32_t>(subjectWords_.size()));
    subjectWords_.append(subjectWordsText(message.subject));
    participantsStart_.push_back(static_cast<std::uint32_t>(participants_.size()));
    for (const std::vector<MailPerson>* list : {&message.from, &message.to, &message.cc}) {
      for (const MailPerson& person : *list) {
        std::string key = person.name + '\0' + person.email;
        const auto [found, added] =
            personIds.try_emplace(std::move(key), static_cast<std::uint32_t>(people_.size()));
        if (added) people_.push_back(person);
        participants_.push_back(found->second);
      }
    }
  }
  subjectWordsStart_.push_back(static_cast<std::uint32_t>(subjectWords_.size()));
  participantsStart_.push_back(static_cast<std::uint32_t>(participants_.size()));
  subjectWords_.shrink_to_fit();
  participants_.shrink_to_fit();
}

std::string_view MailIndex::subjectWordsOf(std::size_t message) const {
  return std::string_view(subjectWords_)
      .substr(subjectWordsStart_[message],
              subjectWordsStart_[message + 1] - subjectWordsStart_[message]);
}

std::span<const std::uint32_t> MailIndex::participantsOf(std::size_t message) const {
  return std::span<const std::uint32_t>(participants_)
      .subspan(participantsStart_[message],
               participantsStart_[message + 1] - participantsStart_[message]);
}

std::shared_ptr<const MailIndex> MailIndex::empty() {
  static const auto index = std::make_shared<const MailIndex>(std::vector<MailMessage>{});
  return index;
}

std::shared_ptr<const MailIndex> MailIndex::build(FolderLister& lister,
                                                  const std::vector<std::string>& roots,
                                                  const IndexPolicy& policy,
                                                  std::size_t maxMessages,
                                                  const std::function<bool()>& isCancelled) {
  std::vector<std::string> pending;
  std::optional<std::vector<MailFileItem>> items =
      findMailFiles(lister, roots, policy, isCancelled, &pending);
  if (!items) return empty();
  if (items->size() > maxMessages) items->resize(maxMessages);
  std::vector<MailMessage> messages = parseAll(std::move(*items), isCancelled, pending);
  std::ranges::sort(pending);
  pending.erase(std::ranges::unique(pending).begin(), pending.end());
  return std::make_shared<const MailIndex>(std::move(messages), std::move(pending));
}

std::vector<std::string> MailIndex::knownPeople() const {
  std::unordered_map<std::string_view, std::size_t> counts;
  const std::size_t considered = std::min(messages_.size(), kKnownPeopleMessages);
  for (std::size_t i = 0; i < considered; ++i) {
    for (const std::uint32_t id : participantsOf(i)) {
      const std::string& name = people_[id].name;
      if (name.find(' ') != std::string::npos) ++counts[name];
    }
  }
  std::vector<std::pair<std::string_view, std::size_t>> ranked(counts.begin(), counts.end());
  std::ranges::sort(ranked, [](const auto& a, const auto& b) {
    return a.second != b.second ? a.second > b.second : a.first < b.first;
  });
  std::vector<std::string> names;
  for (std::size_t i = 0; i < std::min(ranked.size(), kMaxKnownPeople); ++i) {
    names.emplace_back(ranked[i].first);
  }
  return names;
}

std::vector<MailMessage> MailIndex::messages(const std::vector<std::string>& people,
                                             const std::optional<DateInterval>& range,
                                             const std::vector<std::string>& subjectWords) const {
  // Each distinct person is matched once, not once per message.
  std::vector<bool> personMatches;
  if (!people.empty()) {
    personMatches.reserve(people_.size());
    for (const MailPerson& person : people_) {
      personMatches.push_back(std::ranges::any_of(
          people, [&person](const std::string& query) { return person.matches(query); }));
    }
  }
  std::vector<std::vector<std::string>> wordTokens;
  for (const std::string& word : subjectWords) wordTokens.push_back(MailText::tokens(word));

  std::vector<MailMessage> found;
  for (std::size_t i = 0; i < messages_.size(); ++i) {
    const MailMessage& message = messages_[i];
    if (range && message.date && !range->contains(*message.date)) continue;
    if (!people.empty() && std::ranges::none_of(participantsOf(i), [&](std::uint32_t id) {
          return static_cast<bool>(personMatches[id]);
        })) {
      continue;
    }
    if (!wordTokens.empty() && !subjectHasWordsBeginning(subjectWordsOf(i), wordTokens)) continue;
    found.push_back(message);
  }
  return found;
}

}  // namespace mivora
