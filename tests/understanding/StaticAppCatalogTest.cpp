#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "NamedRows.h"
#include "core/understanding/analysis/CommonWords.h"
#include "core/understanding/analysis/StaticAppCatalog.h"

namespace mivora {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

class CatalogFile : public ::testing::Test {
 protected:
  void SetUp() override { CommonWords::setShared(CommonWords::fromText("notes\n")); }
  void TearDown() override { CommonWords::setShared(std::nullopt); }
};

TEST_F(CatalogFile, entriesAreBuiltAsDiscoveredOnesWithExtraAliases) {
  const auto catalog = StaticAppCatalog::fromJson(R"([
    {"name": "Mail Pilot", "bundleID": "com.acme.MailPilot", "path": "/apps/pilot.desktop",
     "isBrowser": false, "aliases": ["Pilot Mail"]},
    {"name": "Web Surfer", "isBrowser": true, "comment": "ignored"}
  ])");
  EXPECT_THAT(catalog.apps(),
              ElementsAre(AppEntry::make("Mail Pilot", "com.acme.MailPilot", "/apps/pilot.desktop",
                                         false, {"Pilot Mail"}),
                          AppEntry::make("Web Surfer", std::nullopt, std::nullopt, true)));
}

struct BadCatalogRow {
  const char* name;
  const char* json;
  const char* mentions;
};

class BadCatalogFiles : public CatalogFile, public ::testing::WithParamInterface<BadCatalogRow> {};

TEST_P(BadCatalogFiles, failWithTheEntryAndFieldNamed) {
  try {
    StaticAppCatalog::fromJson(std::string(GetParam().json));
    FAIL() << "decoded a bad catalog";
  } catch (const StaticAppCatalog::DecodingError& error) {
    EXPECT_THAT(error.what(), HasSubstr(GetParam().mentions));
  }
}

INSTANTIATE_TEST_SUITE_P(
    StaticAppCatalog, BadCatalogFiles,
    ::testing::Values(BadCatalogRow{"notJson", "[{", "not JSON"},
                      BadCatalogRow{"notAnArray", R"({"name": "A"})", "array"},
                      BadCatalogRow{"entryNotAnObject", R"([{"name": "A"}, 3])", "application 1"},
                      BadCatalogRow{"nameMissing", R"([{"path": "/a"}])", "\"name\" is required"},
                      BadCatalogRow{"browserFlagNotBoolean",
                                    R"([{"name": "A", "isBrowser": "yes"}])", "\"isBrowser\""},
                      BadCatalogRow{"aliasNotText", R"([{"name": "A", "aliases": ["a", 1]}])",
                                    "\"aliases\""}),
    rowName);

}  // namespace
}  // namespace mivora
