#include <gtest/gtest.h>

#include <algorithm>

#include "core/files/FallbackScan.h"
#include "core/files/IndexQueryPath.h"
#include "core/files/TimeRangeDates.h"
#include "core/model/StandardFolders.h"
#include "core/ranking/IntentFilter.h"
#include "files/FileQueryTestSupport.h"
#include "files/PdfFixture.h"
#include "platform/FileEnumerator.h"
#include "platform/UserFolders.h"

namespace mivora {
namespace {

using filequerytest::FixtureHome;
using filequerytest::intentFor;
using filequerytest::titlesOf;
using storetest::at;
using TimeRangeDates::ItemDates;
using Titles = std::vector<std::string>;
namespace fs = std::filesystem;

constexpr double kMarch2025 = 1'741'000'000;
constexpr double kApril2025 = 1'744'000'000;
constexpr double kMay2025 = 1'747'000'000;

TEST(TimeRangeDates, birthAfterTheModificationCountsOnlyWhereFilesArrive) {
  const ItemDates copied{
      .modified = at(kMarch2025), .created = at(kMay2025), .added = at(kMay2025)};
  const ItemDates editedLater{
      .modified = at(kMay2025), .created = at(kMarch2025), .added = at(kApril2025)};
  const ItemDates modifiedOnly{.modified = at(kMarch2025)};
  const ItemDates birthOnly{.created = at(kMay2025), .added = at(kMay2025)};
  struct Case {
    const char* name;
    const char* path;
    ItemDates dates;
    ItemDates kept;
  };
  const Case cases[] = {
      {"copy or restore in Documents", "/home/ana/Documents/invoice.pdf", copied, modifiedOnly},
      {"copy elsewhere in the home", "/home/ana/Projects/a/b.txt", copied, modifiedOnly},
      {"arrival in Downloads", "/home/ana/Downloads/invoice.pdf", copied, copied},
      {"arrival in a folder of Desktop", "/home/ana/Desktop/scans/invoice.pdf", copied, copied},
      {"birth before the last edit", "/home/ana/Documents/plan.md", editedLater, editedLater},
      {"no modification time to compare", "/home/ana/Documents/x", birthOnly, birthOnly},
  };
  for (const Case& c : cases) {
    const bool arrival = StandardFolders::from("/home/ana", userFolders("/home/ana", "")).receivesArrivals(c.path);
    EXPECT_EQ(TimeRangeDates::forTimeRange(c.dates, arrival), c.kept) << c.name;
  }
}

// Real files whose birth is now: a 2025 invoice copied into Documents with its modification
// time kept (what `cp -a` does), one renamed and one chmod'ed today, a note written today, and
// an invoice downloaded today into Downloads whose modification time the download set to 2025.
class TimeRangeOnRealFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path backup = fixture_.base.folder / "backup/invoice-copied.pdf";
    write(backup, kMarch2025);
    fs::create_directories(fixture_.path("Documents"));
    fs::copy_file(backup, fixture_.path("Documents/invoice-copied.pdf"));
    fs::last_write_time(fixture_.path("Documents/invoice-copied.pdf"), fs::last_write_time(backup));

    write(fixture_.path("Documents/scan-0042.pdf"), kMarch2025);
    fs::rename(fixture_.path("Documents/scan-0042.pdf"),
               fixture_.path("Documents/invoice-renamed.pdf"));

    write(fixture_.path("Documents/invoice-chmod.pdf"), kMarch2025);
    fs::permissions(fixture_.path("Documents/invoice-chmod.pdf"), fs::perms::owner_read,
                    fs::perm_options::replace);

    indexertest::writeFile(fixture_.path("Documents/invoice-notes.txt"), "sent today");
    write(fixture_.path("Downloads/invoice-downloaded.pdf"), kMarch2025);

    const auto values =
        FileEnumerator::shared()->values(fixture_.path("Documents/invoice-notes.txt"));
    hasBirthTimes_ = values && values->created;
    const Date now = std::chrono::system_clock::now();
    lastWeek_ = DateInterval{now - std::chrono::days(7), now};
    today_ = DateInterval{now - std::chrono::hours(1), now};  // today, as far as these files go
  }

  void write(const fs::path& path, double modified) const {
    indexertest::writeFile(path, pdffixture::document({"Invoice March 2025"}));
    indexertest::setModified(path, modified);
  }

  static SearchIntent within(DateInterval range, std::vector<std::string> keywords = {}) {
    SearchIntent intent = intentFor(std::move(keywords));
    intent.timeRange = range;
    return intent;
  }

  // The intent filter's answer for the file's own dates, read from disk now.
  bool filterAccepts(const std::string& relative, DateInterval range) const {
    const std::string path = fixture_.path(relative);
    const std::optional<FileValues> values = FileEnumerator::shared()->values(path);
    if (!values) return false;
    const ItemDates kept =
        TimeRangeDates::forTimeRange({values->modified, values->created, values->added},
                                     StandardFolders::current().receivesArrivals(path));
    const std::optional<Date> dates[] = {kept.modified, kept.created, kept.added};
    return IntentFilter::matchesIntent(Url::fromFilePath(path), fs::path(path).filename().string(),
                                       /*isDirectory=*/false, dates, within(range));
  }

  static Titles sorted(Titles titles) {
    std::ranges::sort(titles);
    return titles;
  }

  FixtureHome fixture_;
  bool hasBirthTimes_ = false;
  DateInterval lastWeek_;
  DateInterval today_;
};

TEST_F(TimeRangeOnRealFiles, copiesRenamesAndPermissionChangesAreNotFromLastWeek) {
  if (!hasBirthTimes_) GTEST_SKIP() << "this file system keeps no birth time";
  struct Case {
    const char* file;
    bool fromLastWeek;
  };
  const Case cases[] = {
      {"Documents/invoice-copied.pdf", false},
      {"Documents/invoice-renamed.pdf", false},
      {"Documents/invoice-chmod.pdf", false},
      {"Documents/invoice-notes.txt", true},
      {"Downloads/invoice-downloaded.pdf", true},
  };
  for (const Case& c : cases) EXPECT_EQ(filterAccepts(c.file, lastWeek_), c.fromLastWeek) << c.file;
  EXPECT_TRUE(filterAccepts("Downloads/invoice-downloaded.pdf", today_)) << "downloaded today";
}

TEST_F(TimeRangeOnRealFiles, crawledIndexAndFolderWalkAnswerByTheSameDates) {
  if (!hasBirthTimes_) GTEST_SKIP() << "this file system keeps no birth time";
  fixture_.base.crawl();
  const IndexQueryPath index(fixture_.base.store, IndexPolicy::defaultPolicy());
  const FallbackScan walk(fixture_.home(), IndexPolicy::defaultPolicy(),
                          {.files = fixture_.base.services.files,
                           .provenance = fixture_.base.services.provenance});
  const Titles writtenOrArrivedToday = {"invoice-downloaded.pdf", "invoice-notes.txt"};
  for (const auto& [name, range] : {std::pair{"last week", lastWeek_}, {"today", today_}}) {
    const SearchIntent invoices = within(range, {"invoice"});
    EXPECT_EQ(sorted(titlesOf(index.candidates(invoices))), writtenOrArrivedToday) << name;
    EXPECT_EQ(sorted(titlesOf(walk.fallbackScan(invoices))), writtenOrArrivedToday) << name;
  }
}

}  // namespace
}  // namespace mivora
