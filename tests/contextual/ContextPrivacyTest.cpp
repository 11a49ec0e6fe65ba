#include <gtest/gtest.h>

#include <string>

#include "NamedRows.h"
#include "core/contextual/ContextPrivacy.h"
#include "core/model/MetadataKey.h"
#include "core/model/Url.h"

namespace mivora {
namespace {

const IndexPolicy kPolicy({"/home/u/Private"}, {}, IndexPolicy::defaultSensitivePatterns());

struct RowCase {
  const char* name;
  SearchCandidate::Fields fields;
  bool allowed;
};

SearchCandidate::Fields file(const char* path) {
  return {.id = path, .type = SearchCandidateType::file, .title = "x",
          .path = Url::fromFilePath(path)};
}

class ContextPrivacyTest : public testing::TestWithParam<RowCase> {};

TEST_P(ContextPrivacyTest, rowsOfHiddenFilesAreNotShown) {
  EXPECT_EQ(ContextPrivacy::allows(SearchCandidate(GetParam().fields), kPolicy),
            GetParam().allowed);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ContextPrivacyTest,
    testing::Values(
        RowCase{"PrivateKey", file("/home/u/.ssh/id_rsa"), false},
        RowCase{"EnvFile", file("/home/u/shop/.env.production"), false},
        RowCase{"ExcludedFolder", file("/home/u/Private/ledger.ods"), false},
        RowCase{"ExcludedFolderReachedWithDots", file("/home/u/shop/../Private/a.md"), false},
        RowCase{"OrdinaryFile", file("/home/u/shop/notes.md"), true},
        RowCase{"WindowTitledAfterAKey",
                {.id = "frame::1",
                 .type = SearchCandidateType::window,
                 .title = "id_rsa — Viewer"},
                false},
        RowCase{"SessionInAnExcludedProject",
                {.id = "activity-segment::1", .type = SearchCandidateType::window,
                 .title = "ledger", .metadata = {{std::string(MetadataKey::projectRoot),
                                                  "/home/u/Private/books"}}},
                false},
        RowCase{"PageOfAFileAddress",
                {.id = "frame::2", .type = SearchCandidateType::webPage, .title = "key",
                 .sourceUrl = "file:///home/u/.ssh/id_ed25519"},
                false},
        RowCase{"WebPage",
                {.id = "frame::3", .type = SearchCandidateType::webPage, .title = "Docs",
                 .sourceUrl = "https://example.org/env"},
                true}),
    rowName);

}  // namespace
}  // namespace mivora
