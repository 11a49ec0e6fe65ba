#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/model/mail/MailMessage.h"
#include "platform/MailParts.h"

namespace mivora {

// The files that mail rows open: the attachments shown and the messages of mbox files (as
// ".eml"), written when an answer is composed into a private folder, each under
// "<16 hex digits of SHA-256 of file, offset and part>/<name>", so a repeated answer finds
// its files written already. Folders are made 0700 and files 0600; nothing is written through
// a symbolic link. Any thread; calls may overlap.
class MailRowFiles {
 public:
  MailRowFiles(std::shared_ptr<MailParts> parts, std::filesystem::path folder);

  // $XDG_RUNTIME_DIR/mivora/mail (kept in memory), else "mivora-mail-<uid>" in the temporary
  // folder when it is the user's own private folder, else a new private folder there. Made
  // here; empty when none can be made.
  static std::filesystem::path defaultFolder();

  const std::filesystem::path& folder() const { return folder_; }

  // Removes everything the folder holds (done once at start-up).
  void clear() const;

  // The attachment's decoded content written under its mended name; nothing when it cannot be
  // read or written.
  std::optional<std::filesystem::path> attachment(const MailMessage& message,
                                                  const MailAttachmentPart& part) const;
  // The message's bytes (mailMessageBytes) written as "<subject>.eml"; nothing when they
  // cannot be read or written.
  std::optional<std::filesystem::path> message(const MailMessage& message) const;

 private:
  std::filesystem::path placeFor(const MailMessage& message, std::string_view part,
                                 std::string_view name) const;
  template <class Read>
  std::optional<std::filesystem::path> written(const std::filesystem::path& place,
                                               Read read) const;

  std::shared_ptr<MailParts> parts_;
  std::filesystem::path folder_;
};

}  // namespace mivora
