#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

// What the program and its document reader (the helper program that reads documents in a
// process of its own) say to each other over the helper's standard input and output. Every
// message is a frame: its length as 4 bytes (little-endian), then that many bytes, the first
// naming the message. Numbers are 4 bytes little-endian, texts their length then their bytes.
//
// The helper says `hello` with the version once it runs; then each request gets one answer:
//   openPdf(processorSeconds, path)                 → answer(opened, pageCount)
//   pageText(index)                                 → answer(hasText, text)   (of the open PDF)
//   richText(processorSeconds, path)                → answer(hasText, text)
//   pageImage(processorSeconds, pixelSide, path)    → answer(drawn, width, height, bytesPerRow,
//                                                            format, pixels)
//   pictureImage(processorSeconds, pixelSide, path) → the same, of a picture file fitted into
//                                                     the square
//   fileStart(processorSeconds, maxBytes, path)     → answer(read, bytes)   (the first bytes of
//                                                     a regular file, at most kMaxFileStartBytes)
// A request that names a file starts a new document: the open PDF is closed, and the helper's
// processor time may grow by `processorSeconds` before the system ends it.
namespace mivora::documentwire {

inline constexpr std::uint32_t kVersion = 2;
// The most bytes a `fileStart` answer carries.
inline constexpr std::uint32_t kMaxFileStartBytes = 1U << 20;
// The largest frame either side accepts: a page image of 4096 × 4096 pixels of 4 bytes and its
// figures.
inline constexpr std::size_t kMaxFrameBytes = (std::size_t{64} << 20) + 1024;
inline constexpr std::size_t kLengthBytes = 4;

enum class Message : std::uint8_t {
  hello = 'H',
  openPdf = 'P',
  pageText = 'T',
  richText = 'R',
  pageImage = 'I',
  pictureImage = 'J',
  fileStart = 'S',
  answer = 'A',
};

// Builds one frame.
class FrameWriter {
 public:
  explicit FrameWriter(Message message) : bytes_(kLengthBytes, '\0') {
    bytes_.push_back(static_cast<char>(message));
  }
  FrameWriter& number(std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) bytes_.push_back(static_cast<char>(value >> shift));
    return *this;
  }
  FrameWriter& flag(bool value) { return number(value ? 1 : 0); }
  FrameWriter& text(std::string_view value) {
    number(static_cast<std::uint32_t>(value.size()));
    bytes_.append(value);
    return *this;
  }
  // The frame, its length filled in; the writer is left empty.
  std::string finish() {
    const auto length = static_cast<std::uint32_t>(bytes_.size() - kLengthBytes);
    for (std::size_t index = 0; index < kLengthBytes; ++index) {
      bytes_[index] = static_cast<char>(length >> (8 * index));
    }
    return std::move(bytes_);
  }

 private:
  std::string bytes_;
};

// The length a frame's first 4 bytes announce.
inline std::uint32_t frameLength(std::string_view lengthBytes) {
  std::uint32_t length = 0;
  for (std::size_t index = 0; index < kLengthBytes; ++index) {
    length |= static_cast<std::uint32_t>(static_cast<unsigned char>(lengthBytes[index]))
              << (8 * index);
  }
  return length;
}

// Reads one frame's body (without its length); every read past its end fails, and `ok` then
// stays false.
class FrameReader {
 public:
  explicit FrameReader(std::string_view body) : rest_(body) {
    if (rest_.empty()) {
      ok_ = false;
      return;
    }
    message_ = static_cast<Message>(rest_.front());
    rest_.remove_prefix(1);
  }
  Message message() const { return message_; }
  std::uint32_t number() {
    if (rest_.size() < 4) {
      ok_ = false;
      return 0;
    }
    const std::uint32_t value = frameLength(rest_);
    rest_.remove_prefix(4);
    return value;
  }
  bool flag() { return number() != 0; }
  std::string_view text() {
    const std::uint32_t length = number();
    if (!ok_ || rest_.size() < length) {
      ok_ = false;
      return {};
    }
    const std::string_view value = rest_.substr(0, length);
    rest_.remove_prefix(length);
    return value;
  }
  // Every field was there, and nothing follows them.
  bool complete() const { return ok_ && rest_.empty(); }
  bool ok() const { return ok_; }

 private:
  std::string_view rest_;
  Message message_ = Message::answer;
  bool ok_ = true;
};

}  // namespace mivora::documentwire
