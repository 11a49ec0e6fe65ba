#include <gtest/gtest.h>

#include "core/files/SenderFiles.h"
#include "files/FileQueryTestSupport.h"

namespace mivora {
namespace {

using filequerytest::FixtureHome;
using filequerytest::kBaseInstant;
using filequerytest::titlesOf;
using Titles = std::vector<std::string>;

TEST(SenderFiles, limitCountsOnlyFilesStillOnDiskThatThePolicyAllows) {
  FixtureHome fixture;
  std::vector<IndexEntry> rows;
  double modified = kBaseInstant;
  for (const char* relative : {"Downloads/a.pdf", "Downloads/b.pdf", "Downloads/private/c.pdf",
                               "Downloads/d.pdf", "Downloads/other.pdf"}) {
    rows.push_back(fixture.file(relative, "", modified += 10));
    rows.back().record.sender = "Dana Reyes <dana@example.org>";
  }
  rows.back().record.sender = "Bob <bob@example.org>";
  fixture.index(rows);
  std::filesystem::remove(fixture.path("Downloads/d.pdf"));
  const IndexPolicy policy({fixture.path("Downloads/private")}, {}, {});

  struct Case {
    const char* name;
    std::vector<std::string> people;
    int limit;
    Titles expected;
  };
  const Case cases[] = {
      {"newest admitted first", {"dana"}, 2, {"b.pdf", "a.pdf"}},
      {"several people", {"bob", "Dana Reyes"}, 10, {"other.pdf", "b.pdf", "a.pdf"}},
      {"no people", {}, 10, {}},
  };
  for (const Case& c : cases) {
    const auto found = SenderFiles::filesFromSenders(fixture.store(), policy, c.people, c.limit);
    EXPECT_EQ(titlesOf(found), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace mivora
