#pragma once

// Writers of the two session-file formats, laid out as the browsers write them, for fixtures.

#include <lz4.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace mivora::testenv {

template <typename T>
void appendRaw(std::string& out, T value) {
  char bytes[sizeof(T)];
  std::memcpy(bytes, &value, sizeof(T));
  out.append(bytes, sizeof(T));
}

inline void padTo4(std::string& out) {
  while (out.size() % 4 != 0) out.push_back('\0');
}

// A pickle: 32-bit payload size, then 4-byte aligned fields.
class Pickle {
 public:
  Pickle& addInt(std::int32_t value) {
    appendRaw(payload_, value);
    return *this;
  }
  Pickle& addString(std::string_view text) {
    appendRaw(payload_, static_cast<std::int32_t>(text.size()));
    payload_ += text;
    padTo4(payload_);
    return *this;
  }
  // ASCII and two-unit (surrogate pair) text given as UTF-16 code units.
  Pickle& addString16(std::u16string_view units) {
    appendRaw(payload_, static_cast<std::int32_t>(units.size()));
    for (const char16_t unit : units) appendRaw(payload_, static_cast<std::uint16_t>(unit));
    padTo4(payload_);
    return *this;
  }
  std::string bytes() const {
    std::string out;
    appendRaw(out, static_cast<std::uint32_t>(payload_.size()));
    return out + payload_;
  }

 private:
  std::string payload_;
};

// A command log: "SNSS", the version, then commands of a 16-bit size (id byte included), an
// 8-bit id and the payload. Fixed-size commands are plain structs; navigations are pickles.
class SnssWriter {
 public:
  explicit SnssWriter(std::int32_t version = 3) {
    bytes_ = "SNSS";
    appendRaw(bytes_, version);
  }
  SnssWriter& command(std::uint8_t id, std::string_view payload) {
    appendRaw(bytes_, static_cast<std::uint16_t>(payload.size() + 1));
    bytes_.push_back(static_cast<char>(id));
    bytes_ += payload;
    return *this;
  }
  SnssWriter& pair(std::uint8_t id, std::int32_t first, std::int32_t second) {
    std::string payload;
    appendRaw(payload, first);
    appendRaw(payload, second);
    return command(id, payload);
  }
  SnssWriter& tabInWindow(std::int32_t window, std::int32_t tab) { return pair(0, window, tab); }
  SnssWriter& tabIndex(std::int32_t tab, std::int32_t index) { return pair(2, tab, index); }
  SnssWriter& navigation(std::int32_t tab, std::int32_t index, std::string_view url,
                         std::u16string_view title) {
    Pickle pickle;
    pickle.addInt(tab).addInt(index).addString(url).addString16(title);
    pickle.addString("state").addInt(0);  // more fields follow in real files; never read
    return command(6, pickle.bytes());
  }
  SnssWriter& selectedNavigation(std::int32_t tab, std::int32_t index) { return pair(7, tab, index); }
  SnssWriter& selectedTab(std::int32_t window, std::int32_t index) { return pair(8, window, index); }
  SnssWriter& closed(std::uint8_t id, std::int32_t which) {
    std::string payload;
    appendRaw(payload, which);
    appendRaw(payload, std::int32_t{0});  // alignment before the 64-bit time
    appendRaw(payload, std::int64_t{13'300'000'000'000'000});
    return command(id, payload);
  }
  SnssWriter& tabClosed(std::int32_t tab) { return closed(16, tab); }
  SnssWriter& windowClosed(std::int32_t window) { return closed(17, window); }

  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

// "mozLz40\0", the content size (32 bits, little-endian) and one LZ4 block of it.
inline std::string mozLz4(std::string_view content) {
  std::string out("mozLz40\0", 8);
  appendRaw(out, static_cast<std::uint32_t>(content.size()));
  std::string block(static_cast<std::size_t>(LZ4_compressBound(static_cast<int>(content.size()))), '\0');
  const int written = LZ4_compress_default(content.data(), block.data(),
                                           static_cast<int>(content.size()),
                                           static_cast<int>(block.size()));
  block.resize(static_cast<std::size_t>(written));
  return out + block;
}

inline void writeBytes(const std::filesystem::path& file, std::string_view bytes) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << bytes;
}

}  // namespace mivora::testenv
