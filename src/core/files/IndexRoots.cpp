#include "core/files/IndexRoots.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <array>

#include "core/runtime/Text.h"
#include "platform/UserStorage.h"

namespace mivora {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kMessagingAppName = "whatsapp";
constexpr std::size_t kTeamIdentifierLength = 10;
// A container component needs more pieces than this: team identifier, at least two name
// pieces and the application's own piece.
constexpr std::size_t kFewestContainerPieces = 3;
// Owner names are looked for back to this piece (after the team identifier and the domain).
constexpr std::size_t kFirstOwnerPiece = 2;
constexpr std::array<std::string_view, 4> kContainerStopWords = {"shared", "group", "app", "data"};

std::string withoutTrailingSlashes(std::string text) {
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

std::vector<std::string_view> nonEmptyPieces(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find(separator, start), text.size());
    if (end > start) pieces.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return pieces;
}

bool isTeamIdentifier(std::string_view piece) {
  const std::u32string characters = text::codePoints(piece);
  return characters.size() == kTeamIdentifierLength &&
         std::ranges::all_of(characters, [](char32_t c) {
           return u_isupper(static_cast<UChar32>(c)) || text::isNumber(c);
         });
}

bool isOwnerName(std::string_view piece) {
  if (std::ranges::find(kContainerStopWords, text::lowercased(piece)) != kContainerStopWords.end())
    return false;
  const std::u32string characters = text::codePoints(piece);
  return !characters.empty() && text::isLetter(characters.front());
}

std::optional<std::string> ownerOfComponent(std::string_view component) {
  const std::vector<std::string_view> pieces = nonEmptyPieces(component, '.');
  if (pieces.size() <= kFewestContainerPieces || !isTeamIdentifier(pieces.front()))
    return std::nullopt;
  for (std::size_t i = pieces.size(); i-- > kFirstOwnerPiece;) {
    if (isOwnerName(pieces[i])) return std::string(pieces[i]);
  }
  return std::nullopt;
}

}  // namespace

IndexRoots IndexRoots::make(const std::vector<fs::path>& base, const IndexPolicy& policy,
                            const std::optional<fs::path>& mediaRoot) {
  IndexRoots made;
  made.roots = base;
  for (const Url& extra : policy.extraRoots) {
    const fs::path folder = withoutTrailingSlashes(extra.filePath());
    const bool listed = std::ranges::any_of(made.roots, [&](const fs::path& root) {
      return withoutTrailingSlashes(root.string()) == folder.string();
    });
    if (!listed) made.roots.push_back(folder);
  }
  if (mediaRoot) made.roots.push_back(*mediaRoot);
  for (const fs::path& root : made.roots) {
    if (auto owner = containerOwner(root.string())) made.sources[root.string()] = std::move(*owner);
  }
  return made;
}

std::optional<fs::path> IndexRoots::findWhatsAppMediaRoot(const fs::path& groupContainers) {
  const std::shared_ptr<UserStorage> storage = UserStorage::shared();
  const auto listing = storage->list(groupContainers.string());
  if (!listing.value) return std::nullopt;
  std::optional<fs::path> container;
  for (const UserStorage::Entry& entry : *listing.value) {
    if (text::lowercased(entry.name).find(kMessagingAppName) != std::string::npos) {
      container = groupContainers / entry.name;
      break;
    }
  }
  if (!container) return std::nullopt;
  const fs::path media = *container / "Message" / "Media";
  const auto mediaStatus = storage->status(media.string());
  if (mediaStatus.value && mediaStatus.value->kind == UserStorage::Kind::folder) return media;
  if (storage->status(container->string()).value) return container;
  return std::nullopt;
}

std::optional<std::string> IndexRoots::containerOwner(std::string_view path) {
  for (const std::string_view component : nonEmptyPieces(path, '/')) {
    if (auto owner = ownerOfComponent(component)) return owner;
  }
  return std::nullopt;
}

std::vector<std::string> IndexRoots::paths() const {
  std::vector<std::string> texts;
  texts.reserve(roots.size());
  for (const fs::path& root : roots) texts.push_back(root.string());
  return texts;
}

}  // namespace mivora
