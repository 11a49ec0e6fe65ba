#include "core/store/ProjectCatalog.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <system_error>

#include "core/runtime/Text.h"
#include "core/store/ManifestText.h"
#include "core/store/ProjectRoots.h"
#include "platform/FolderTags.h"
#include "platform/UserStorage.h"

namespace mivora {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr std::size_t kMaxRootDocuments = 8;
constexpr std::size_t kMaxDocsEntries = 12;
constexpr std::size_t kMaxDocumentBytes = 8192;
constexpr std::ptrdiff_t kDocumentBudgetCharacters = 32768;
constexpr std::size_t kMaxDescriptionCharacters = 300;
constexpr std::size_t kMaxDescriptionPartCharacters = 200;
constexpr std::size_t kMinProseLineCharacters = 11;
constexpr std::size_t kMinAltTextWords = 5;

constexpr std::string_view kDescriptionSeparator = " · ";
constexpr std::array<std::string_view, 7> kNonProseStarts = {"#",  "```", "![", "<",
                                                             "[!", "|",   "---"};
// YAML block indicators: the description's text follows on the indented lines below.
constexpr std::array<std::string_view, 6> kYamlBlockIndicators = {">", "|", ">-", "|-", ">+", "|+"};

std::string withoutEmphasis(std::string_view text) {
  return ManifestText::removingAll(text, {"**", "__"});
}

// A project's folder is the user's: looked at through the door to the user's storage, and
// nothing is listed while its storage waits.
ProjectCatalog::Children listedNames(const fs::path& folder) {
  ProjectCatalog::Children names;
  auto listing = UserStorage::shared()->list(folder.string());
  for (UserStorage::Entry& entry : listing.value.value_or(std::vector<UserStorage::Entry>{})) {
    names.insert(std::move(entry.name));
  }
  return names;
}

bool isSymlink(const fs::path& path) {
  const auto status = UserStorage::shared()->status(path.string(), /*followLinks=*/false);
  return status.value && status.value->kind == UserStorage::Kind::link;
}

bool isRootDocument(const std::string& name) {
  if (name.starts_with('.')) return false;
  const std::string lower = text::lowercased(name);
  return lower.ends_with(".md") || lower.ends_with(".txt") || lower == "readme";
}

// A name beginning with "readme" in any letter case comes first; otherwise code point order.
bool readmeFirst(const std::string& a, const std::string& b) {
  const bool aIsReadme = text::lowercased(a).starts_with("readme");
  const bool bIsReadme = text::lowercased(b).starts_with("readme");
  if (aIsReadme != bIsReadme) return aIsReadme;
  return a < b;
}

// Reads documents of one project until their shared character budget is spent.
class DocumentReader {
 public:
  explicit DocumentReader(const IndexPolicy& policy) : policy_(policy) {}

  // A skipped document (sensitive, unreadable, empty, not UTF-8, budget spent) adds nothing.
  void read(const fs::path& file) {
    if (budget_ <= 0 || policy_.hidesContent(file.filename().string())) return;
    if (policy_.isExcluded(file.string())) return;
    const std::size_t limit = std::min(static_cast<std::size_t>(budget_), kMaxDocumentBytes);
    // One byte more than the limit tells whether the limit cut the file.
    auto bytes = UserStorage::shared()->read(file.string(), limit + 1).value;
    if (!bytes || bytes->empty()) return;
    const bool cut = bytes->size() > limit;
    if (cut) bytes->resize(limit);
    if (cut && !text::isValidUtf8(*bytes)) {
      bytes->resize(bytes->size() - ManifestText::incompleteTailLength(*bytes));
    }
    if (bytes->empty() || !text::isValidUtf8(*bytes)) return;
    budget_ -= static_cast<std::ptrdiff_t>(text::graphemeCount(*bytes));
    documents_.push_back(std::move(*bytes));
  }

  const std::vector<std::string>& documents() const { return documents_; }

 private:
  const IndexPolicy& policy_;
  std::ptrdiff_t budget_ = kDocumentBudgetCharacters;
  std::vector<std::string> documents_;
};

void readRootDocuments(const fs::path& root, const ProjectCatalog::Children& children,
                       DocumentReader& reader) {
  std::vector<std::string> names;
  std::ranges::copy_if(children, std::back_inserter(names), isRootDocument);
  std::ranges::sort(names, readmeFirst);
  if (names.size() > kMaxRootDocuments) names.resize(kMaxRootDocuments);
  for (const std::string& name : names) reader.read(root / name);
}

// A linked "docs" folder is not followed: it may lead anywhere.
void readDocsFolder(const fs::path& root, const IndexPolicy& policy, DocumentReader& reader) {
  const fs::path docs = root / "docs";
  if (isSymlink(docs) || policy.excludesAnyFormOf(docs.string())) return;
  const ProjectCatalog::Children listed = listedNames(docs);  // already in code point order
  std::size_t considered = 0;
  for (const std::string& name : listed) {
    if (considered++ == kMaxDocsEntries) break;
    if (name.ends_with(".md") || name.ends_with(".txt")) reader.read(docs / name);
  }
}

std::optional<std::string> readManifest(const fs::path& root,
                                        const ProjectCatalog::Children& children,
                                        const std::string& name) {
  if (!children.contains(name)) return std::nullopt;
  return ManifestText::read(root / name);
}

std::optional<std::string> packageJsonDescription(const std::string& text) {
  const json document = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!document.is_object()) return std::nullopt;
  const auto found = document.find("description");
  if (found == document.end() || !found->is_string()) return std::nullopt;
  std::string description = found->get<std::string>();
  if (description.empty()) return std::nullopt;
  return description;
}

// The indented lines below a block indicator, trimmed and joined by spaces.
std::string yamlBlockText(const std::vector<std::string_view>& lines, std::size_t indicatorLine) {
  std::string block;
  for (std::size_t i = indicatorLine + 1; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    if (!line.empty() && line.front() != ' ' && line.front() != '\t') break;
    const std::string_view content = ManifestText::trimmed(line);
    if (content.empty()) continue;
    if (!block.empty()) block.push_back(' ');
    block.append(content);
  }
  return block;
}

// The value of the first "description" key that has one. Only a line whose key is exactly
// "description" counts, and a YAML block's value is the block's text.
std::optional<std::string> keyedDescription(std::string_view text, char separator) {
  const auto lines = ManifestText::lines(text, /*keepEmpty=*/true);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    if (!line.starts_with("description")) continue;
    const std::size_t cut = line.find(separator);
    if (cut == std::string_view::npos) continue;
    if (ManifestText::trimmedOf(line.substr(0, cut), " \t\"'") != "description") continue;
    std::string value(ManifestText::trimmedOf(line.substr(cut + 1), " \t\"'"));
    if (separator == ':' &&
        std::ranges::find(kYamlBlockIndicators, value) != kYamlBlockIndicators.end()) {
      value = yamlBlockText(lines, i);
    }
    if (!value.empty()) return value;
  }
  return std::nullopt;
}

bool isNonProse(std::string_view line) {
  return std::ranges::any_of(kNonProseStarts,
                             [line](std::string_view start) { return line.starts_with(start); });
}

// "https://user:token@host/o/r" keeps "https://host/o/r"; "user@host:o/r" keeps "host:o/r".
std::string_view credentialsPart(std::string_view remote) {
  const std::size_t scheme = remote.find("://");
  const std::size_t authorityStart = scheme == std::string_view::npos ? 0 : scheme + 3;
  const std::string_view rest = remote.substr(authorityStart);
  const std::size_t authorityEnd =
      scheme == std::string_view::npos ? rest.find_first_of(":/") : rest.find('/');
  const std::string_view authority = rest.substr(0, authorityEnd);
  const std::size_t at = authority.rfind('@');
  if (at == std::string_view::npos) return {};
  return remote.substr(authorityStart, at + 1);
}

std::vector<std::string> parentFolders(const fs::path& root, const fs::path& home) {
  const auto standardized = [](const fs::path& path) {
    std::string text = path.lexically_normal().string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
  };
  const std::string homePath = standardized(home);
  const std::string parentPath = fs::path(standardized(root)).parent_path().string();
  const std::string prefix = homePath == "/" ? "/" : homePath + "/";
  if (!parentPath.starts_with(prefix)) return {};
  std::vector<std::string> folders;
  for (const std::string_view piece :
       ManifestText::pieces(std::string_view(parentPath).substr(prefix.size()), "/")) {
    folders.emplace_back(piece);
  }
  return folders;
}

}  // namespace

ProjectInfo ProjectCatalog::info(const fs::path& root, const fs::path& home,
                                 const IndexPolicy& policy, FolderTags& tags) {
  const Children children = listedNames(root);
  DocumentReader reader(policy);
  readRootDocuments(root, children, reader);
  readDocsFolder(root, policy, reader);

  ProjectInfo info;
  for (const std::string& document : reader.documents()) {
    if (!info.documentation.empty()) info.documentation.push_back('\n');
    info.documentation.append(document);
  }
  info.description = describe(manifestDescription(root, children), reader.documents());
  info.dependencies = dependencies(root, children);
  info.remote = gitRemote(root);
  if (info.remote) info.organisation = organisation(*info.remote);
  info.tags = tags.tags(root);
  info.parentFolders = parentFolders(root, home);
  return info;
}

std::optional<std::string> ProjectCatalog::manifestDescription(const fs::path& root,
                                                               const Children& children) {
  if (const auto text = readManifest(root, children, "package.json")) {
    if (auto description = packageJsonDescription(*text)) return description;
  }
  constexpr std::array<std::pair<std::string_view, char>, 3> kKeyedManifests = {
      {{"pubspec.yaml", ':'}, {"Cargo.toml", '='}, {"pyproject.toml", '='}}};
  for (const auto& [name, separator] : kKeyedManifests) {
    const auto text = readManifest(root, children, std::string(name));
    if (!text) continue;
    if (auto description = keyedDescription(*text, separator)) return description;
  }
  return std::nullopt;
}

std::optional<std::string> ProjectCatalog::describe(const std::optional<std::string>& manifest,
                                                    const std::vector<std::string>& docs) {
  std::vector<std::string> parts;
  if (manifest && !isBoilerplate(*manifest)) parts.push_back(*manifest);
  if (auto prose = firstProseLine(docs)) parts.push_back(std::move(*prose));
  for (const std::string& doc : docs) {
    if (auto alt = coverAltText(doc)) {
      parts.push_back(std::move(*alt));
      break;
    }
  }
  std::vector<std::string> seen;
  std::string joined;
  for (const std::string& part : parts) {
    std::string lower = text::lowercased(part);
    if (std::ranges::find(seen, lower) != seen.end()) continue;
    seen.push_back(std::move(lower));
    if (!joined.empty()) joined.append(kDescriptionSeparator);
    joined.append(part);
  }
  if (joined.empty()) return std::nullopt;
  return text::graphemePrefix(joined, kMaxDescriptionCharacters);
}

std::optional<std::string> ProjectCatalog::firstProseLine(const std::vector<std::string>& docs) {
  for (const std::string& doc : docs) {
    for (const std::string_view rawLine : ManifestText::lines(doc, /*keepEmpty=*/false)) {
      const std::string line(
          ManifestText::trimmed(withoutEmphasis(ManifestText::trimmed(rawLine))));
      if (text::graphemeCount(line) < kMinProseLineCharacters || isNonProse(line)) continue;
      if (isBoilerplate(line)) break;
      return text::graphemePrefix(line, kMaxDescriptionPartCharacters);
    }
  }
  return std::nullopt;
}

std::optional<std::string> ProjectCatalog::coverAltText(std::string_view doc) {
  const auto pieces = ManifestText::piecesAt(doc, "![");
  // The text before the first "![" is not an image's; an empty first piece was dropped.
  const std::size_t first = doc.starts_with("![") ? 0 : 1;
  for (std::size_t i = first; i < pieces.size(); ++i) {
    const std::size_t close = pieces[i].find(']');
    if (close == std::string_view::npos) continue;
    const std::string_view alt = ManifestText::trimmed(pieces[i].substr(0, close));
    if (ManifestText::pieces(alt, " ").size() < kMinAltTextWords) continue;
    if (text::lowercased(alt).find("badge") != std::string::npos) continue;
    return text::graphemePrefix(alt, kMaxDescriptionPartCharacters);
  }
  return std::nullopt;
}

bool ProjectCatalog::isBoilerplate(std::string_view text) {
  const auto& prefixes = ProjectRoots::lexicon().boilerplateDescriptions;
  if (!prefixes) return false;
  const std::string lower = text::lowercased(ManifestText::trimmed(withoutEmphasis(text)));
  // An empty entry would make every text boilerplate; it is a slip in the list, not a rule.
  return std::ranges::any_of(*prefixes, [&lower](const std::string& prefix) {
    return !prefix.empty() && lower.starts_with(prefix);
  });
}

std::optional<std::string> ProjectCatalog::gitRemote(const fs::path& root) {
  const auto config = ManifestText::read(root / ".git" / "config");
  if (!config) return std::nullopt;
  for (const std::string_view rawLine : ManifestText::lines(*config, /*keepEmpty=*/false)) {
    const std::string_view line = ManifestText::trimmed(rawLine);
    if (!line.starts_with("url")) continue;
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    if (ManifestText::trimmed(line.substr(0, equals)) != "url") continue;
    const std::string_view value = ManifestText::trimmed(line.substr(equals + 1));
    if (!value.empty()) return withoutCredentials(value);
  }
  return std::nullopt;
}

std::optional<std::string> ProjectCatalog::organisation(std::string_view remote) {
  std::string slashed(remote);
  std::ranges::replace(slashed, ':', '/');
  const auto pieces = ManifestText::pieces(slashed, "/");
  if (pieces.size() < 2) return std::nullopt;
  return std::string(pieces[pieces.size() - 2]);
}

std::string ProjectCatalog::withoutCredentials(std::string_view remote) {
  const std::string_view credentials = credentialsPart(remote);
  if (credentials.empty()) return std::string(remote);
  const auto start = static_cast<std::size_t>(credentials.data() - remote.data());
  std::string cleaned(remote.substr(0, start));
  cleaned.append(remote.substr(start + credentials.size()));
  return cleaned;
}

}  // namespace mivora
