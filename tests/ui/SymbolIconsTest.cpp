#include <gtest/gtest.h>

#include <QIcon>
#include <QImage>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ui/launcher/SymbolIcons.h"

namespace mivora {
namespace {

// How symbol names are found in the sources that name them. Symbol names are string literals
// of lower-case words, digits and dots. A literal counts as a symbol name when
// - `dotted`: it has a dot ("doc.on.doc"), except names of files ("defaults.json");
// - `afterTitle`: it follows a capitalised literal in a list, as in a table row or call
//   (`{"Desktop", "menubar.dock.rectangle"}`, `entry(kind, "Quit", "power")`);
// - `entryCall`: it is the first such literal of an `entry(` call of the action registry;
// - `rowEnd`: it closes a table row after a nested list (`{{"mp4", "mov"}, "film"}`);
// - `returned`: it is returned or chosen by a conditional (`return "wifi"`, `? "folder"`);
// - `symbolCall`: it is the first argument of a call whose name says symbol or icon
//   (`TintedSymbol::pixmap("magnifyingglass", …)`, `HoverGlassIconButton("gearshape", …)`);
// - `tileCall`: it is the last argument of a kind's `sameTile(` (`sameTile(from, to, "globe")`).
enum Rule { dotted, afterTitle, entryCall, rowEnd, returned, symbolCall, tileCall };

const std::string kName = R"re("([a-z][a-z0-9]*(?:\.[a-z0-9]+)*)")re";

std::regex ruleExpression(Rule rule) {
  switch (rule) {
    case dotted: return std::regex(R"re("([a-z][a-z0-9]*(?:\.[a-z0-9]+)+)")re");
    case afterTitle: return std::regex(R"re("[A-Z][^"\n]*"\s*,\s*)re" + kName);
    case entryCall: return std::regex(R"re(\bentry\((?:[^;"]|"[^a-z"][^"]*")*?)re" + kName);
    case rowEnd: return std::regex(R"re(\}\s*,\s*)re" + kName + R"re(\s*\})re");
    case returned: return std::regex(R"re((?:\breturn|\?|:)\s*)re" + kName);
    case symbolCall:
      return std::regex(R"re(\w*(?:[Ss]ymbol|[Ii]con)\w*(?:::\w+)?\(\s*)re" + kName);
    case tileCall: return std::regex(R"re(\bsameTile\([^;]*?,\s*)re" + kName + R"re(\s*\))re");
  }
  return std::regex();
}

bool namesAFile(const std::string& literal) {
  static const std::set<std::string> kExtensions = {"json", "png", "svg", "txt",    "desktop",
                                                    "pdf",  "xml", "db",  "sqlite", "ini"};
  return kExtensions.contains(literal.substr(literal.rfind('.') + 1));
}

struct Source {
  std::string file;  // below the source folder
  std::vector<Rule> rules;
};

std::vector<Source> symbolSources() {
  const std::filesystem::path root(MIVORA_SOURCE_DIR);
  std::vector<Source> sources = {
      {"src/core/shell/ResultActionRegistry.cpp", {dotted, afterTitle, entryCall}},
      {"src/core/model/ResultAction.cpp", {dotted, afterTitle}},
      {"src/core/files/FileResultKind.cpp", {dotted, afterTitle, entryCall, tileCall}},
      {"src/core/browser/WebPageResultKind.cpp", {dotted, afterTitle, entryCall, tileCall}},
      {"src/core/sources/ApplicationResultKind.cpp", {dotted, afterTitle, entryCall, tileCall}},
      {"src/core/sources/WindowResultKind.cpp", {dotted, afterTitle, entryCall, tileCall}},
      {"src/core/sources/ClipboardResultKind.cpp", {dotted, afterTitle, entryCall, tileCall}},
      {"src/core/sources/CalendarEventResultKind.cpp", {dotted, afterTitle, entryCall, tileCall}},
      {"src/core/sources/TerminalCommandResultKind.cpp",
       {dotted, afterTitle, entryCall, tileCall}},
      {"src/core/sources/SystemActionResultKinds.cpp",
       {dotted, afterTitle, entryCall, returned, tileCall}},
      {"src/core/shell/ResultActionExecutor.cpp", {dotted, afterTitle}},
      {"src/core/model/SearchCandidateType.cpp", {dotted, afterTitle}},
      {"src/core/model/SearchCandidate.cpp", {dotted, rowEnd, returned}},
      {"src/core/model/SystemPermission.cpp", {dotted, afterTitle}},
      {"src/core/understanding/AtFilter.cpp", {dotted, afterTitle}},
  };
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root / "src/ui")) {
    if (entry.path().extension() != ".cpp") continue;
    sources.push_back(
        {std::filesystem::relative(entry.path(), root).string(), {dotted, symbolCall}});
  }
  return sources;
}

std::string readSource(const std::string& file) {
  std::ifstream stream(std::filesystem::path(MIVORA_SOURCE_DIR) / file);
  std::stringstream text;
  text << stream.rdbuf();
  return text.str();
}

std::set<std::string> symbolNamesIn(const Source& source) {
  const std::string text = readSource(source.file);
  std::set<std::string> names;
  for (Rule rule : source.rules) {
    const std::regex expression = ruleExpression(rule);
    for (auto match = std::sregex_iterator(text.begin(), text.end(), expression);
         match != std::sregex_iterator(); ++match) {
      const std::string literal = (*match)[1].str();
      if (rule == dotted && namesAFile(literal)) continue;
      names.insert(literal);
    }
  }
  return names;
}

bool isKnown(const std::string& name) {
  const auto known = SymbolIcons::knownNames();
  return std::ranges::find(known, name) != known.end();
}

TEST(SymbolIconsTest, everySymbolNamedInTheSourcesIsKnown) {
  std::set<std::string> found;
  for (const Source& source : symbolSources()) {
    const std::set<std::string> names = symbolNamesIn(source);
    for (const std::string& name : names) {
      EXPECT_TRUE(isKnown(name)) << '"' << name << "\" in " << source.file;
    }
    found.insert(names.begin(), names.end());
  }
  // Each rule still finds the names it was written for.
  for (const char* expected : {"trash", "app", "photo", "film", "archivebox", "folder", "power",
                               "wifi", "magnifyingglass", "gearshape", "doc.on.doc", "globe",
                               "equal"}) {
    EXPECT_TRUE(found.contains(expected)) << expected;
  }
}

TEST(SymbolIconsTest, everyKnownNameHasItsOwnPicture) {
  for (std::string_view name : SymbolIcons::knownNames()) {
    const auto theme = SymbolIcons::themeName(name);
    const bool themed = theme && QIcon::hasThemeIcon(*theme);
    EXPECT_TRUE(themed || SymbolIcons::bundledFile(name)) << name;
    EXPECT_FALSE(SymbolIcons::icon(name).isNull()) << name;
  }
}

TEST(SymbolIconsTest, pixmapDrawsTheSymbolInTheGivenColourOnly) {
  const QColor red(255, 0, 0);
  for (std::string_view name : SymbolIcons::knownNames()) {
    const QPixmap pixmap = SymbolIcons::pixmap(name, /*sizePx=*/16, red, /*dpr=*/2);
    ASSERT_FALSE(pixmap.isNull()) << name;
    EXPECT_EQ(pixmap.size(), QSize(32, 32)) << name;
    EXPECT_EQ(pixmap.devicePixelRatio(), 2) << name;
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    int drawn = 0;
    bool onlyRed = true;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        const QColor pixel = image.pixelColor(x, y);
        if (pixel.alpha() < 128) continue;
        ++drawn;
        onlyRed = onlyRed && pixel.green() < 16 && pixel.blue() < 16;
      }
    }
    EXPECT_GT(drawn, 10) << name;
    EXPECT_TRUE(onlyRed) << name;
  }
}

TEST(SymbolIconsTest, unknownNameGetsTheGenericIcon) {
  EXPECT_FALSE(SymbolIcons::icon("no.such.symbol").isNull());
  EXPECT_FALSE(SymbolIcons::icon("../etc/passwd").isNull());
  EXPECT_FALSE(SymbolIcons::bundledFile("../symbols/doc"));
}

}  // namespace
}  // namespace mivora
