#include "core/intelligence/mail/MboxScanner.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "platform/RegularFileStream.h"

namespace mivora {
namespace {

constexpr std::string_view kFromLine = "From ";
constexpr std::string_view kFromLineAfterBreak = "\nFrom ";
constexpr std::size_t kPieceBytes = 1 << 20;

}  // namespace

std::optional<std::vector<MboxStretch>> scanMbox(const std::string& path,
                                                 const std::function<bool()>& isCancelled) {
  std::optional<RegularFileStream> stream = RegularFileStream::open(path);
  if (!stream) return std::nullopt;
  // The buffer keeps the last bytes of the previous piece in front, so a "\nFrom " cut in two
  // by a piece boundary is still seen.
  constexpr std::size_t kCarry = kFromLineAfterBreak.size() - 1;
  std::vector<char> buffer(kCarry + kPieceBytes);
  std::size_t carried = 0;
  std::uint64_t bufferStart = 0;  // file offset of buffer[0]
  std::vector<std::uint64_t> starts;
  bool first = true;
  while (true) {
    if (isCancelled && isCancelled()) break;
    const std::optional<std::size_t> got =
        stream->read(std::span<char>(buffer.data() + carried, kPieceBytes));
    if (!got) return std::nullopt;
    const std::size_t filled = carried + *got;
    const std::string_view view(buffer.data(), filled);
    if (first) {
      if (!view.starts_with(kFromLine)) return std::nullopt;
      starts.push_back(0);
      first = false;
    }
    for (std::size_t at = view.find(kFromLineAfterBreak); at != std::string_view::npos;
         at = view.find(kFromLineAfterBreak, at + 1)) {
      starts.push_back(bufferStart + at + 1);
    }
    if (*got == 0) break;
    const std::size_t keep = std::min(kCarry, filled);
    std::memmove(buffer.data(), buffer.data() + filled - keep, keep);
    bufferStart += filled - keep;
    carried = keep;
  }
  const std::uint64_t end = bufferStart + carried;
  std::vector<MboxStretch> stretches;
  stretches.reserve(starts.size());
  for (std::size_t i = 0; i < starts.size(); ++i) {
    const std::uint64_t next = i + 1 < starts.size() ? starts[i + 1] : end;
    stretches.push_back({.offset = starts[i], .length = next - starts[i]});
  }
  return stretches;
}

}  // namespace mivora
