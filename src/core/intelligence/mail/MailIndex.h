#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/mail/MailMessage.h"
#include "core/runtime/Date.h"

namespace mivora {

class FolderLister;

struct IndexPolicy;

// The headers of the mail on this computer, in memory; nothing of it is written anywhere.
// Immutable once made, so any thread may read it without a lock.
class MailIndex {
 public:
  // The messages in index order: latest date first, equal dates keeping the given order.
  // `pendingPlaces`: the folders and files of the stores not read, their storage waiting.
  explicit MailIndex(std::vector<MailMessage> messages,
                     std::vector<std::string> pendingPlaces = {});

  // The one index without messages.
  static std::shared_ptr<const MailIndex> empty();

  static constexpr std::size_t kDefaultMaxMessages = 150000;

  // Reads the messages of the mail stores `roots` (MailAccess::ready): Maildir messages
  // (files in cur/ and new/ of a folder holding cur, new and tmp; hidden Maildir++ folders
  // included, tmp/ never) and the messages of mbox files (regular files beginning with
  // "From "). Folders the policy excludes and symbolic links are not entered. Of more than
  // `maxMessages` messages the most recently modified are kept (in an mbox, later messages
  // count as newer). A message without a readable date takes its file's modification time.
  // Messages on storage that waits are left out and the index is `incomplete`.
  // `isCancelled`, asked from several threads, ends the build early: during the walk with an
  // empty index, during parsing with what was parsed. The caller's thread waits; parsing
  // runs on the shared thread pool.
  // Folders are listed through `lister`.
  static std::shared_ptr<const MailIndex> build(FolderLister& lister,
                                                const std::vector<std::string>& roots,
                                                const IndexPolicy& policy,
                                                std::size_t maxMessages = kDefaultMaxMessages,
                                                const std::function<bool()>& isCancelled = {});

  const std::vector<MailMessage>& messages() const { return messages_; }
  // Whether messages were left out because their storage waits: not known, not gone.
  bool incomplete() const { return !pendingPlaces_.empty(); }
  // The folders and files whose messages were left out so, in order.
  const std::vector<std::string>& pendingPlaces() const { return pendingPlaces_; }

  // The names of the people written with most, most frequent first, at most 500, counted over
  // the newest 20000 messages. Only names of two words or more count, exactly as written.
  std::vector<std::string> knownPeople() const;

  // The messages, in index order, that lie within `range` (when given), involve one of
  // `people` (when any; MailPerson::matches against every participant) and whose subject has,
  // for each of `subjectWords`, a word that begins with it. The subject words are folded as
  // the subject's words are, so "Café" finds "cafe" and "Report" finds "report".
  std::vector<MailMessage> messages(const std::vector<std::string>& people,
                                    const std::optional<DateInterval>& range,
                                    const std::vector<std::string>& subjectWords) const;

 private:
  std::string_view subjectWordsOf(std::size_t message) const;
  std::span<const std::uint32_t> participantsOf(std::size_t message) const;

  std::vector<MailMessage> messages_;
  std::vector<std::string> pendingPlaces_;
  // Beside the messages, in one array each (message i's part runs from start[i] to
  // start[i + 1]): the folded words of the subjects, each after a blank, and the participants
  // as indexes into `people_`, the distinct persons of the index.
  std::string subjectWords_;
  std::vector<std::uint32_t> subjectWordsStart_;
  std::vector<std::uint32_t> participants_;
  std::vector<std::uint32_t> participantsStart_;
  std::vector<MailPerson> people_;
};

}  // namespace mivora
