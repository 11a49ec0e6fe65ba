#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "NamedRows.h"
#include "core/understanding/analysis/CodeLanguage.h"

namespace mivora {
namespace {

struct LookupCase {
  const char* name;
  const char* text;
  std::optional<std::string> expected;  // the language id
};

std::optional<std::string> idOf(const std::optional<CodeLanguage>& language) {
  if (!language) return std::nullopt;
  return language->id;
}

class LanguageForExtension : public testing::TestWithParam<LookupCase> {};

TEST_P(LanguageForExtension, isTheFirstLanguageListingTheLowerCasedExtension) {
  EXPECT_EQ(idOf(CodeLanguage::forExtension(GetParam().text)), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    CodeLanguage, LanguageForExtension,
    testing::Values(LookupCase{"Swift", "swift", "swift"},
                    LookupCase{"CHeader", "h", "cpp"},
                    LookupCase{"CapitalCHeader", "H", "cpp"},
                    LookupCase{"PlainC", "c", "cpp"},
                    LookupCase{"ModuleScript", "mjs", "javascript"},
                    LookupCase{"KotlinScript", "kts", "kotlin"},
                    LookupCase{"MixedCaseTsx", "TsX", "typescript"},
                    LookupCase{"CSharp", "cs", "csharp"},
                    LookupCase{"Empty", "", std::nullopt},
                    LookupCase{"LeadingDotIsNotStripped", ".py", std::nullopt},
                    LookupCase{"ObjectiveCIsUnknown", "m", std::nullopt},
                    LookupCase{"CommonJsIsUnknown", "cjs", std::nullopt}),
    rowName);

class LanguageNamed : public testing::TestWithParam<LookupCase> {};

TEST_P(LanguageNamed, isTheFirstLanguageWithThatAlias) {
  EXPECT_EQ(idOf(CodeLanguage::named(GetParam().text)), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    CodeLanguage, LanguageNamed,
    testing::Values(LookupCase{"GolangInAnyCase", "GoLang", "go"},
                    LookupCase{"GoAloneNamesNothing", "go", std::nullopt},
                    LookupCase{"CSharpSign", "c#", "csharp"},
                    LookupCase{"DotNetWithItsDot", ".net", "csharp"},
                    LookupCase{"CPlusPlus", "c++", "cpp"},
                    LookupCase{"Node", "node", "javascript"},
                    LookupCase{"Tsx", "tsx", "typescript"}),
    rowName);

TEST(CodeLanguage, tableHoldsThirteenLanguagesInLookupOrderWith21Extensions) {
  std::vector<std::string> ids;
  for (const CodeLanguage& language : CodeLanguage::all()) ids.push_back(language.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"dart", "swift", "kotlin", "java", "python", "typescript",
                                           "javascript", "go", "rust", "ruby", "php", "csharp", "cpp"}));
  EXPECT_EQ(CodeLanguage::allExtensions().size(), 21u);
}

}  // namespace
}  // namespace mivora
