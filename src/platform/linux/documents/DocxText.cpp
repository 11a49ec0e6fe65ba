#include "platform/linux/documents/DocxText.h"

#include <zip.h>

#include <memory>
#include <pugixml.hpp>

#include "platform/linux/XmlElementWalk.h"

namespace mivora::DocxText {
namespace {

constexpr const char* kDocumentPart = "word/document.xml";
constexpr std::size_t kInflateChunkBytes = 64 * 1024;

struct ArchiveCloser {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct EntryCloser {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};

// The inflated part, stopping once it passes the cap.
std::optional<std::string> inflated(zip_t* archive, const char* part) {
  const std::unique_ptr<zip_file_t, EntryCloser> file(zip_fopen(archive, part, 0));
  if (!file) return std::nullopt;
  std::string bytes;
  std::string chunk(kInflateChunkBytes, '\0');
  while (bytes.size() < kMaxDocumentXmlBytes) {
    const zip_int64_t got = zip_fread(file.get(), chunk.data(), chunk.size());
    if (got < 0) return std::nullopt;
    if (got == 0) break;
    bytes.append(chunk.data(), static_cast<std::size_t>(got));
  }
  if (bytes.size() > kMaxDocumentXmlBytes) bytes.resize(kMaxDocumentXmlBytes);
  return bytes;
}

// Adds a leaf element's text; false for an element whose children carry the text instead.
bool appendLeaf(const pugi::xml_node& element, std::string& text) {
  const std::string_view name = element.name();
  if (name == "w:t") {
    text += element.text().get();
  } else if (name == "w:tab") {
    text += '\t';
  } else if (name == "w:br" || name == "w:cr") {
    text += '\n';
  } else {
    return false;
  }
  return true;
}

void appendText(const pugi::xml_node& root, std::string& text) {
  XmlElementWalk::forEachElement(
      root, [&text](const pugi::xml_node& element) { return !appendLeaf(element, text); },
      [&text](const pugi::xml_node& element) {
        if (std::string_view(element.name()) == "w:p") text += '\n';
      });
}

}  // namespace

std::optional<std::string> textOfDocumentXml(std::string_view xml) {
  pugi::xml_document document;
  // A document cut at the cap does not parse to its end; pugixml keeps what came before.
  const pugi::xml_parse_result parsed =
      document.load_buffer(xml.data(), xml.size(), pugi::parse_default | pugi::parse_ws_pcdata);
  if (!parsed && !document.first_child()) return std::nullopt;
  std::string text;
  appendText(document, text);
  return text;
}

std::optional<std::string> plainText(std::string_view archive) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(archive.data(), archive.size(), 0, &error);
  zip_error_fini(&error);
  if (source == nullptr) return std::nullopt;
  zip_error_init(&error);
  const std::unique_ptr<zip_t, ArchiveCloser> opened(
      zip_open_from_source(source, ZIP_RDONLY, &error));
  zip_error_fini(&error);
  if (!opened) {
    zip_source_free(source);
    return std::nullopt;
  }
  const std::optional<std::string> xml = inflated(opened.get(), kDocumentPart);
  if (!xml) return std::nullopt;
  return textOfDocumentXml(*xml);
}

}  // namespace mivora::DocxText
