#include "core/intelligence/mail/MailRowFiles.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "core/intelligence/mail/AttachmentName.h"
#include "core/intelligence/mail/MailMessageBytes.h"
#include "platform/Checksum.h"
#include "platform/PrivateFolder.h"

namespace mivora {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kKeyDigits = 16;

// A folder of ours that nobody else may enter: not a link, owned by this user, mode 0700.
bool isOwnPrivateFolder(const fs::path& folder) {
  struct stat status {};
  if (::lstat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) ||
      status.st_uid != ::getuid()) {
    return false;
  }
  return (status.st_mode & 0777) == 0700 || ::chmod(folder.c_str(), 0700) == 0;
}

bool makePrivateFolder(const fs::path& folder) {
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
  return isOwnPrivateFolder(folder);
}

fs::path runtimeFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::error_code error;
  if (runtime == nullptr || !fs::path(runtime).is_absolute() || !fs::is_directory(runtime, error)) {
    return {};
  }
  const fs::path ours = fs::path(runtime) / "mivora";
  if (createPrivateFolder(ours) || !isOwnPrivateFolder(ours)) return {};
  const fs::path mail = ours / "mail";
  return makePrivateFolder(mail) ? mail : fs::path();
}

fs::path temporaryFolder() {
  std::error_code error;
  const fs::path temporary = fs::temp_directory_path(error);
  if (error) return {};
  const fs::path named = temporary / ("mivora-mail-" + std::to_string(::getuid()));
  if (makePrivateFolder(named)) return named;
  std::string pattern = (temporary / "mivora-mail-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) return {};  // made with mode 0700
  return pattern;
}

bool isRegularFile(const fs::path& file) {
  struct stat status {};
  return ::lstat(file.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// Writes the bytes to a new 0600 file beside `place` and renames it there.
bool writePrivately(const fs::path& place, std::string_view bytes) {
  std::string pattern = (place.parent_path() / ".writing-XXXXXX").string();
  const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);  // 0600, never through a link
  if (fd < 0) return false;
  bool written = true;
  for (std::size_t done = 0; done < bytes.size() && written;) {
    const ssize_t count = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (count < 0 && errno == EINTR) continue;
    written = count > 0;
    if (written) done += static_cast<std::size_t>(count);
  }
  written = ::close(fd) == 0 && written;
  if (!written || ::rename(pattern.c_str(), place.c_str()) != 0) {
    ::unlink(pattern.c_str());
    return false;
  }
  return true;
}

}  // namespace

MailRowFiles::MailRowFiles(std::shared_ptr<MailParts> parts, fs::path folder)
    : parts_(std::move(parts)), folder_(std::move(folder)) {}

fs::path MailRowFiles::defaultFolder() {
  fs::path folder = runtimeFolder();
  return folder.empty() ? temporaryFolder() : folder;
}

void MailRowFiles::clear() const {
  if (folder_.empty()) return;
  std::error_code error;
  for (fs::directory_iterator entry(folder_, error), end; !error && entry != end;
       entry.increment(error)) {
    std::error_code ignored;
    fs::remove_all(entry->path(), ignored);
  }
}

fs::path MailRowFiles::placeFor(const MailMessage& message, std::string_view part,
                                std::string_view name) const {
  std::string source = message.path;
  source += '\0';
  source += message.mboxOffset ? std::to_string(*message.mboxOffset) : std::string();
  source += '\0';
  source += part;
  const std::string key = sha256Hex(source).substr(0, kKeyDigits);
  return folder_ / key / name;
}

template <class Read>
std::optional<fs::path> MailRowFiles::written(const fs::path& place, Read read) const {
  if (folder_.empty()) return std::nullopt;
  if (isRegularFile(place)) return place;
  if (!makePrivateFolder(place.parent_path())) return std::nullopt;
  const std::optional<std::string> bytes = read();
  if (!bytes || !writePrivately(place, *bytes)) return std::nullopt;
  return place;
}

std::optional<fs::path> MailRowFiles::attachment(const MailMessage& message,
                                                 const MailAttachmentPart& part) const {
  const fs::path place =
      placeFor(message, std::to_string(part.part), AttachmentName::mended(part.fileName));
  return written(place, [&]() -> std::optional<std::string> {
    const std::optional<std::string> bytes = mailPartsBytes(message);
    if (!bytes) return std::nullopt;
    return parts_->partContent(*bytes, part.part);
  });
}

std::optional<fs::path> MailRowFiles::message(const MailMessage& message) const {
  // A subject is no path: its slashes stay in the name rather than cutting it.
  std::string stem = message.subject.empty() ? std::string("message") : message.subject;
  std::replace(stem.begin(), stem.end(), '/', '-');
  std::replace(stem.begin(), stem.end(), '\\', '-');
  const fs::path place = placeFor(message, "message", AttachmentName::mended(stem + ".eml"));
  return written(place, [&] { return mailMessageBytes(message); });
}

}  // namespace mivora
