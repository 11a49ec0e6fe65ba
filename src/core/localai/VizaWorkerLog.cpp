#include "core/localai/VizaWorkerLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

#include "core/localai/LocalAIPaths.h"
#include "core/runtime/Text.h"
#include "platform/PrivateFolder.h"

namespace mivora {
namespace {

constexpr mode_t kFileMode = 0600;

int openForAppend(const std::filesystem::path& file) {
  int fd = -1;
  do {
    fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, kFileMode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Writes all of `bytes`; a failure drops what is left.
void writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

std::filesystem::path backupOf(const std::filesystem::path& file) {
  auto backup = file;
  backup.replace_extension("log.1");
  return backup;
}

}  // namespace

VizaWorkerLog::VizaWorkerLog(std::filesystem::path file) : file_(std::move(file)) {}

VizaWorkerLog::~VizaWorkerLog() {
  std::lock_guard lock(mutex_);
  closeHandle();
}

void VizaWorkerLog::append(std::string_view text) {
  if (text.empty()) return;
  std::lock_guard lock(mutex_);
  if (!ensureOpen()) return;
  rotateIfNeeded();
  if (handle_ < 0) return;
  std::string chunk(text);
  if (!chunk.ends_with('\n')) chunk += '\n';
  writeAll(handle_, chunk);
}

std::string VizaWorkerLog::tail(int maxLines) {
  std::lock_guard lock(mutex_);
  std::ifstream stream(file_, std::ios::binary);
  if (!stream) return {};
  const std::string contents((std::istreambuf_iterator<char>(stream)),
                             std::istreambuf_iterator<char>());
  if (stream.bad() || !text::isValidUtf8(contents)) return {};
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  for (;;) {
    const auto end = contents.find('\n', start);
    pieces.emplace_back(std::string_view(contents).substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  const std::size_t keep = std::min(pieces.size(), static_cast<std::size_t>(std::max(maxLines, 0)));
  std::string joined;
  for (std::size_t i = pieces.size() - keep; i < pieces.size(); ++i) {
    if (i > pieces.size() - keep) joined += '\n';
    joined += pieces[i];
  }
  return joined;
}

bool VizaWorkerLog::ensureOpen() {
  if (handle_ >= 0) return true;
  if (createPrivateFolder(file_.parent_path())) return false;
  handle_ = openForAppend(file_);
  return handle_ >= 0;
}

// The size is taken before the new chunk is written, so a file may pass the cap by one chunk.
void VizaWorkerLog::rotateIfNeeded() {
  if (handle_ < 0) return;
  struct stat info {};
  if (::fstat(handle_, &info) != 0) return;
  if (static_cast<std::uint64_t>(info.st_size) <= kMaxBytes) return;
  closeHandle();
  const auto backup = backupOf(file_);
  std::error_code ignored;
  std::filesystem::remove(backup, ignored);
  std::filesystem::rename(file_, backup, ignored);
  handle_ = openForAppend(file_);
}

void VizaWorkerLog::closeHandle() {
  if (handle_ >= 0) ::close(handle_);
  handle_ = -1;
}

}  // namespace mivora
