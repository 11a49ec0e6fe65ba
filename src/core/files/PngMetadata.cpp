#include "core/files/PngMetadata.h"

#include <cstdint>

namespace mivora {
namespace {

constexpr std::string_view kSignature = "\x89PNG\r\n\x1a\n";
constexpr std::string_view kHeaderType = "IHDR";
constexpr std::string_view kTextType = "tEXt";
constexpr std::string_view kEndType = "IEND";
constexpr std::size_t kLengthBytes = 4;
constexpr std::size_t kTypeBytes = 4;
constexpr std::size_t kChecksumBytes = 4;
constexpr std::size_t kHeaderDataBytes = 13;
// The format caps chunk lengths and image sides at 2^31 - 1.
constexpr std::uint32_t kMaxFormatValue = 0x7FFFFFFF;

std::uint32_t bigEndian32(std::string_view bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  }
  return value;
}

struct Chunk {
  std::string_view type;
  std::string_view data;
};

// The chunk at `at`, moving `at` past it; nothing when it does not fit in the bytes.
std::optional<Chunk> nextChunk(std::string_view bytes, std::size_t& at) {
  if (bytes.size() - at < kLengthBytes + kTypeBytes + kChecksumBytes) return std::nullopt;
  const std::uint32_t length = bigEndian32(bytes, at);
  if (length > kMaxFormatValue) return std::nullopt;
  const std::size_t dataStart = at + kLengthBytes + kTypeBytes;
  if (bytes.size() - dataStart - kChecksumBytes < length) return std::nullopt;
  Chunk chunk{bytes.substr(at + kLengthBytes, kTypeBytes), bytes.substr(dataStart, length)};
  at = dataStart + length + kChecksumBytes;
  return chunk;
}

void addText(std::string_view data, PngMetadata& metadata) {
  const std::size_t separator = data.find('\0');
  if (separator == std::string_view::npos || separator == 0) return;
  metadata.texts.emplace(std::string(data.substr(0, separator)),
                         std::string(data.substr(separator + 1)));
}

}  // namespace

std::optional<PngMetadata> PngMetadata::read(std::string_view bytes) {
  if (!bytes.starts_with(kSignature)) return std::nullopt;
  std::size_t at = kSignature.size();
  const std::optional<Chunk> header = nextChunk(bytes, at);
  if (!header || header->type != kHeaderType || header->data.size() != kHeaderDataBytes) {
    return std::nullopt;
  }
  const std::uint32_t width = bigEndian32(header->data, 0);
  const std::uint32_t height = bigEndian32(header->data, 4);
  if (width == 0 || height == 0 || width > kMaxFormatValue || height > kMaxFormatValue) {
    return std::nullopt;
  }
  PngMetadata metadata;
  metadata.width = static_cast<int>(width);
  metadata.height = static_cast<int>(height);
  while (at < bytes.size()) {
    const std::optional<Chunk> chunk = nextChunk(bytes, at);
    if (!chunk) return std::nullopt;
    if (chunk->type == kEndType) break;
    if (chunk->type == kTextType) addText(chunk->data, metadata);
  }
  return metadata;
}

}  // namespace mivora
