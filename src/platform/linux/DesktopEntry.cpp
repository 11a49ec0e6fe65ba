#include "platform/linux/DesktopEntry.h"

#include <algorithm>
#include <map>
#include <ranges>

namespace mivora {
namespace {

constexpr std::string_view kMainGroup = "Desktop Entry";
constexpr std::string_view kBlanks = " \t";

std::string_view trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

// String values may escape a space, line break, tab, carriage return or backslash.
std::string unescaped(std::string_view value) {
  std::string result;
  result.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '\\' || i + 1 == value.size()) {
      result += value[i];
      continue;
    }
    switch (value[++i]) {
      case 's':
        result += ' ';
        break;
      case 'n':
        result += '\n';
        break;
      case 't':
        result += '\t';
        break;
      case 'r':
        result += '\r';
        break;
      case '\\':
        result += '\\';
        break;
      default:
        result += '\\';
        result += value[i];
        break;
    }
  }
  return result;
}

bool isTrue(std::string_view value) { return value == "true" || value == "1"; }

std::vector<std::string> listOf(std::string_view value) {
  std::vector<std::string> items;
  for (const auto piece : value | std::views::split(';')) {
    const auto item = trimmed(std::string_view(piece.begin(), piece.end()));
    if (!item.empty()) items.emplace_back(item);
  }
  return items;
}

struct KeyValue {
  std::string_view key;
  std::string_view locale;  // empty for an untranslated key
  std::string_view value;
};

std::optional<KeyValue> keyValue(std::string_view line) {
  const auto equals = line.find('=');
  if (equals == std::string_view::npos) return std::nullopt;
  std::string_view key = trimmed(line.substr(0, equals));
  std::string_view locale;
  if (const auto open = key.find('['); open != std::string_view::npos && key.ends_with(']')) {
    locale = key.substr(open + 1, key.size() - open - 2);
    key = key.substr(0, open);
  }
  if (key.empty()) return std::nullopt;
  return KeyValue{key, locale, trimmed(line.substr(equals + 1))};
}

// The value of a key in the best of the locale's forms; nothing when none is given.
using Translations = std::map<std::string, std::string, std::less<>>;  // by locale
std::optional<std::string> bestTranslation(const Translations& translations,
                                           const std::vector<std::string>& localeKeys) {
  for (const auto& key : localeKeys) {
    if (const auto found = translations.find(key); found != translations.end()) {
      return found->second;
    }
  }
  return std::nullopt;
}

bool isTranslatedKey(std::string_view key) {
  return key == "Name" || key == "GenericName" || key == "Comment" || key == "Keywords";
}

}  // namespace

DesktopEntry DesktopEntry::parse(std::string_view text, std::string_view messagesLocale) {
  DesktopEntry entry;
  std::map<std::string, Translations, std::less<>> translated;  // by key
  std::map<std::string, std::string, std::less<>> asWritten;    // the translated keys, by key
  bool inMainGroup = false;
  for (const auto piece : text | std::views::split('\n')) {
    std::string_view line(piece.begin(), piece.end());
    if (line.ends_with('\r')) line.remove_suffix(1);
    line = trimmed(line);
    if (line.empty() || line.front() == '#') continue;
    if (line.front() == '[') {
      inMainGroup = line.ends_with(']') && line.substr(1, line.size() - 2) == kMainGroup;
      continue;
    }
    const auto field = inMainGroup ? keyValue(line) : std::nullopt;
    if (!field) continue;
    if (isTranslatedKey(field->key)) {
      auto& value = field->locale.empty()
                        ? asWritten[std::string(field->key)]
                        : translated[std::string(field->key)][std::string(field->locale)];
      value = std::string(field->value);  // unescaped once chosen: lists split first
    } else if (!field->locale.empty()) {
      continue;
    } else if (field->key == "Type") {
      entry.type = unescaped(field->value);
    } else if (field->key == "TryExec") {
      entry.tryExec = unescaped(field->value);
    } else if (field->key == "OnlyShowIn") {
      entry.onlyShowIn = listOf(field->value);
    } else if (field->key == "NotShowIn") {
      entry.notShowIn = listOf(field->value);
    } else if (field->key == "NoDisplay") {
      entry.noDisplay = isTrue(field->value);
    } else if (field->key == "Hidden") {
      entry.hidden = isTrue(field->value);
    } else if (field->key == "MimeType") {
      entry.mimeTypes = listOf(field->value);
    }
  }
  const std::vector<std::string> locales = localeKeys(messagesLocale);
  const auto chosen = [&](std::string_view key) -> std::optional<std::string> {
    const auto forms = translated.find(key);
    if (forms != translated.end()) {
      if (auto best = bestTranslation(forms->second, locales)) return best;
    }
    const auto plain = asWritten.find(key);
    if (plain == asWritten.end()) return std::nullopt;
    return plain->second;
  };
  if (const auto plain = asWritten.find("Name"); plain != asWritten.end()) {
    entry.name = unescaped(plain->second);
  }
  if (const auto names = translated.find("Name"); names != translated.end()) {
    if (auto best = bestTranslation(names->second, locales)) entry.localizedName = unescaped(*best);
  }
  if (auto value = chosen("GenericName")) entry.genericName = unescaped(*value);
  if (auto value = chosen("Comment")) entry.comment = unescaped(*value);
  if (auto value = chosen("Keywords")) {
    for (const std::string& keyword : listOf(*value)) entry.keywords.push_back(unescaped(keyword));
  }
  return entry;
}

bool DesktopEntry::isShownIn(std::string_view currentDesktops) const {
  for (const auto piece : currentDesktops | std::views::split(':')) {
    const std::string_view desktop(piece.begin(), piece.end());
    if (desktop.empty()) continue;
    if (std::ranges::find(onlyShowIn, desktop) != onlyShowIn.end()) return true;
    if (std::ranges::find(notShowIn, desktop) != notShowIn.end()) return false;
  }
  return onlyShowIn.empty();
}

std::vector<std::string> DesktopEntry::localeKeys(std::string_view messagesLocale) {
  std::string_view modifier;
  if (const auto at = messagesLocale.find('@'); at != std::string_view::npos) {
    modifier = messagesLocale.substr(at + 1);
    messagesLocale = messagesLocale.substr(0, at);
  }
  messagesLocale = messagesLocale.substr(0, messagesLocale.find('.'));  // the encoding
  const auto underscore = messagesLocale.find('_');
  const std::string language(messagesLocale.substr(0, underscore));
  const std::string country = underscore == std::string_view::npos
                                  ? ""
                                  : std::string(messagesLocale.substr(underscore + 1));
  if (language.empty() || language == "C" || language == "POSIX") return {};
  std::vector<std::string> keys;
  if (!country.empty() && !modifier.empty())
    keys.push_back(language + "_" + country + "@" + std::string(modifier));
  if (!country.empty()) keys.push_back(language + "_" + country);
  if (!modifier.empty()) keys.push_back(language + "@" + std::string(modifier));
  keys.push_back(language);
  return keys;
}

}  // namespace mivora
