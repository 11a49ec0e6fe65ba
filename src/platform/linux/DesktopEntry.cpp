#include "platform/linux/DesktopEntry.h"

#include <glib.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <ranges>

#include "platform/linux/GioHandles.h"

namespace mivora {
namespace {

constexpr std::string_view kMainGroup = "Desktop Entry";
constexpr std::string_view kBlanks = " \t";

std::string_view trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

bool isKeyCharacter(char c, std::string_view alsoAllowed) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' ||
         alsoAllowed.find(c) != std::string_view::npos;
}

// A key as desktop entries write them: letters, digits and "-", then maybe "[locale]".
bool isKeyName(std::string_view key) {
  const auto open = key.find('[');
  const std::string_view name = key.substr(0, open);
  if (name.empty() || !std::ranges::all_of(name, [](char c) { return isKeyCharacter(c, ""); })) {
    return false;
  }
  if (open == std::string_view::npos) return true;
  const std::string_view locale = key.substr(open + 1);
  return locale.size() > 1 && locale.ends_with(']') &&
         std::ranges::all_of(locale.substr(0, locale.size() - 1),
                             [](char c) { return isKeyCharacter(c, "_.@"); });
}

// The "[Desktop Entry]" group's well-formed key lines, with blanks around keys and values
// dropped, as one group: the key-file reader refuses a whole file for one line it cannot read,
// where a menu should still show what the rest of the entry says. The encoding key goes too
// (its value, when not UTF-8, makes the reader refuse the file; entries are UTF-8).
std::string wellFormedMainGroup(std::string_view text) {
  std::string group = "[" + std::string(kMainGroup) + "]\n";
  bool inMainGroup = false;
  for (const auto piece : text | std::views::split('\n')) {
    std::string_view line(piece.begin(), piece.end());
    if (line.ends_with('\r')) line.remove_suffix(1);
    line = trimmed(line);
    if (line.empty() || line.front() == '#' || line.find('\0') != std::string_view::npos) continue;
    if (line.front() == '[') {
      inMainGroup = line.ends_with(']') && line.substr(1, line.size() - 2) == kMainGroup;
      continue;
    }
    const auto equals = line.find('=');
    if (!inMainGroup || equals == std::string_view::npos) continue;
    const std::string_view key = trimmed(line.substr(0, equals));
    if (!isKeyName(key) || key == "Encoding") continue;
    ((group += key) += '=') += trimmed(line.substr(equals + 1));
    group += '\n';
  }
  return group;
}

struct KeyFileFree {
  void operator()(GKeyFile* file) const { g_key_file_free(file); }
};
using KeyFile = std::unique_ptr<GKeyFile, KeyFileFree>;

// Reads the key lines; every translation is kept, as the locale is chosen here, not by the
// process's own.
KeyFile keyFileOf(std::string_view text) {
  KeyFile file(g_key_file_new());
  const std::string group = wellFormedMainGroup(text);
  if (!g_key_file_load_from_data(file.get(), group.data(), group.size(),
                                 G_KEY_FILE_KEEP_TRANSLATIONS, nullptr)) {
    return nullptr;
  }
  return file;
}

constexpr const char* kGroup = G_KEY_FILE_DESKTOP_GROUP;

// A string value with its escapes undone; nothing when the key is missing or its value is not
// UTF-8. A misspelt escape does not lose the value.
std::optional<std::string> stringOf(GKeyFile* file, const std::string& key) {
  gio::Text value(g_key_file_get_string(file, kGroup, key.c_str(), nullptr));
  if (!value) return std::nullopt;
  return std::string(value.get());
}

// A list value ("a;b;"), each item unescaped and trimmed, empty items dropped.
std::vector<std::string> listOf(GKeyFile* file, const std::string& key) {
  std::vector<std::string> items;
  gsize count = 0;
  gchar** values = g_key_file_get_string_list(file, kGroup, key.c_str(), &count, nullptr);
  for (gsize i = 0; i < count; ++i) {
    if (const auto item = trimmed(values[i]); !item.empty()) items.emplace_back(item);
  }
  g_strfreev(values);
  return items;
}

bool isTrue(GKeyFile* file, const char* key) {
  return g_key_file_get_boolean(file, kGroup, key, nullptr) != FALSE;
}

// The key's translation that best fits the locale ("Name[de_DE]"); nothing when none is given.
std::optional<std::string> translatedKey(GKeyFile* file, std::string_view key,
                                         const std::vector<std::string>& localeKeys) {
  for (const auto& locale : localeKeys) {
    std::string translated = std::string(key) + "[" + locale + "]";
    if (g_key_file_has_key(file, kGroup, translated.c_str(), nullptr)) return translated;
  }
  return std::nullopt;
}

}  // namespace

DesktopEntry DesktopEntry::parse(std::string_view text, std::string_view messagesLocale) {
  DesktopEntry entry;
  const KeyFile owner = keyFileOf(text);
  if (!owner) return entry;
  GKeyFile* file = owner.get();
  const std::vector<std::string> locales = localeKeys(messagesLocale);
  const auto bestKey = [&](std::string_view key) {
    return translatedKey(file, key, locales).value_or(std::string(key));
  };
  entry.type = stringOf(file, G_KEY_FILE_DESKTOP_KEY_TYPE).value_or("");
  entry.name = stringOf(file, G_KEY_FILE_DESKTOP_KEY_NAME);
  if (const auto key = translatedKey(file, G_KEY_FILE_DESKTOP_KEY_NAME, locales)) {
    entry.localizedName = stringOf(file, *key);
  }
  entry.noDisplay = isTrue(file, G_KEY_FILE_DESKTOP_KEY_NO_DISPLAY);
  entry.hidden = isTrue(file, G_KEY_FILE_DESKTOP_KEY_HIDDEN);
  entry.mimeTypes = listOf(file, G_KEY_FILE_DESKTOP_KEY_MIME_TYPE);
  entry.genericName = stringOf(file, bestKey(G_KEY_FILE_DESKTOP_KEY_GENERIC_NAME));
  entry.keywords = listOf(file, bestKey("Keywords"));
  entry.comment = stringOf(file, bestKey(G_KEY_FILE_DESKTOP_KEY_COMMENT));
  entry.tryExec = stringOf(file, G_KEY_FILE_DESKTOP_KEY_TRY_EXEC);
  entry.onlyShowIn = listOf(file, G_KEY_FILE_DESKTOP_KEY_ONLY_SHOW_IN);
  entry.notShowIn = listOf(file, G_KEY_FILE_DESKTOP_KEY_NOT_SHOW_IN);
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
