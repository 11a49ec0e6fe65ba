#include "core/understanding/analysis/AtFilter.h"

#include <cstdint>

#include "core/runtime/Text.h"

namespace mivora {
namespace {

bool isAsciiLetter(char byte) {
  return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z');
}

char asciiLower(char byte) {
  return byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte - 'A' + 'a') : byte;
}

struct AtWord {
  std::size_t start = 0;   // byte offset of "@"
  std::size_t length = 0;  // "@" and the letters, in bytes
};

// The first "@" followed by at least one ASCII letter. The match is made on the text as typed,
// so the offsets it gives are offsets of that text.
std::optional<AtWord> firstAtWord(std::string_view text) {
  for (std::size_t at = text.find('@'); at != std::string_view::npos; at = text.find('@', at + 1)) {
    std::size_t end = at + 1;
    while (end < text.size() && isAsciiLetter(text[end])) ++end;
    if (end > at + 1) return AtWord{at, end - at};
  }
  return std::nullopt;
}

}  // namespace

const std::vector<AtFilterOption>& AtFilter::options() {
  static const std::vector<AtFilterOption> table = {
      {"file", "Files", "doc", ResourceType::file()},
      {"folder", "Folders", "folder", ResourceType::file(FileCategory::folder)},
      {"image", "Images", "photo", ResourceType::file(FileCategory::image)},
      {"screenshot", "Screenshots", "camera.viewfinder",
       ResourceType::file(FileCategory::screenshot)},
      {"pdf", "PDFs", "doc.richtext", ResourceType::file(FileCategory::pdf)},
      {"video", "Videos", "film", ResourceType::file(FileCategory::video)},
      {"document", "Documents", "doc.text", ResourceType::file(FileCategory::document)},
      {"csv", "Spreadsheets", "tablecells", ResourceType::file(FileCategory::csv)},
      {"code", "Code", "chevron.left.forwardslash.chevron.right",
       ResourceType::file(FileCategory::code)},
      {"project", "Projects", "folder.badge.gearshape", ResourceType::file(FileCategory::project)},
      {"archive", "Archives", "archivebox", ResourceType::file(FileCategory::archive)},
      {"app", "Apps", "square.grid.2x2", ResourceType::application()},
      {"window", "Windows", "macwindow", ResourceType::window()},
      {"clipboard", "Clipboard", "doc.on.clipboard", ResourceType::clipboard()},
  };
  return table;
}

const std::map<std::string, ResourceType, std::less<>>& AtFilter::lookup() {
  static const std::map<std::string, ResourceType, std::less<>> table = [] {
    const std::vector<std::pair<ResourceType, std::vector<std::string>>> words = {
        {ResourceType::file(), {"file", "files"}},
        {ResourceType::file(FileCategory::folder),
         {"folder", "folders", "directory", "directories"}},
        {ResourceType::file(FileCategory::image),
         {"image", "images", "photo", "photos", "picture", "pictures", "pic", "pics"}},
        {ResourceType::file(FileCategory::screenshot), {"screenshot", "screenshots"}},
        {ResourceType::file(FileCategory::pdf), {"pdf", "pdfs"}},
        {ResourceType::file(FileCategory::video), {"video", "videos", "movie", "movies"}},
        {ResourceType::file(FileCategory::document), {"document", "documents", "doc", "docs"}},
        {ResourceType::file(FileCategory::csv),
         {"csv", "csvs", "spreadsheet", "spreadsheets", "tsv"}},
        {ResourceType::file(FileCategory::code), {"code", "script", "scripts"}},
        {ResourceType::file(FileCategory::project), {"project", "projects", "repo", "repos"}},
        {ResourceType::file(FileCategory::archive), {"archive", "archives", "zip", "zips"}},
        {ResourceType::application(), {"app", "apps", "application", "applications"}},
        {ResourceType::window(), {"window", "windows", "tab", "tabs"}},
        {ResourceType::clipboard(), {"clipboard"}},
    };
    std::map<std::string, ResourceType, std::less<>> byWord;
    for (const auto& [type, triggers] : words) {
      for (const std::string& trigger : triggers) byWord.emplace(trigger, type);
    }
    return byWord;
  }();
  return table;
}

std::optional<AtFilter::Match> AtFilter::extract(std::string_view text) {
  const auto atWord = firstAtWord(text);
  if (!atWord) return std::nullopt;
  std::string trigger(text.substr(atWord->start + 1, atWord->length - 1));
  for (char& byte : trigger) byte = asciiLower(byte);
  const auto found = lookup().find(trigger);
  if (found == lookup().end()) return std::nullopt;
  std::string rest(text.substr(0, atWord->start));
  rest += text.substr(atWord->start + atWord->length);
  return Match{found->second, std::move(trigger), std::string(text::trimmedSpacesAndTabs(rest))};
}

}  // namespace mivora
