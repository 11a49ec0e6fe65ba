#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/files/DownloadsPurgeService.h"
#include "core/files/FileOperationError.h"
#include "files/FileOperationsTestSupport.h"
#include "platform/ScopedEnvironment.h"
#include "store/ScratchFolder.h"

namespace mivora {
namespace {

namespace fs = std::filesystem;
using filestest::contentsOf;
using filestest::urlOf;
using platformtest::ScopedEnvironment;
using storetest::ScratchFolder;
using namespace std::chrono_literals;

constexpr std::int64_t kInvoiceBytes = 10 * 1024;
constexpr std::int64_t kTakeBytes = 5000;
constexpr std::int64_t kTailBytes = 8192;
constexpr std::int64_t kContentFloorBytes = 4096;
constexpr std::int64_t kMovieBytes = 150LL * 1024 * 1024;

std::string bytes(std::size_t count, char seed) {
  std::string text(count, '\0');
  for (std::size_t i = 0; i < count; ++i) text[i] = static_cast<char>(seed + i % 13);
  return text;
}

std::string nameOf(const Url& url) { return url.lastPathComponent(); }

// A Downloads folder holding copies, look-alikes that are not copies, installers and a large
// file.
class DownloadsPurgeServiceTest : public ::testing::Test {
 protected:
  fs::path write(const std::string& name, const std::string& contents) {
    return home_.write("Downloads/" + name, contents);
  }
  fs::path writeAged(const std::string& name, const std::string& contents, std::chrono::hours age) {
    const fs::path file = write(name, contents);
    fs::last_write_time(file, fs::file_time_type::clock::now() - age);
    return file;
  }
  void writeFixture() {
    write("invoice.pdf", bytes(kInvoiceBytes, 'a'));  // content copies; the shorter name stays
    write("invoice-final.pdf", bytes(kInvoiceBytes, 'a'));
    write("report.pdf", "quarterly numbers");  // name copies below the content floor
    write("report (1).pdf", "quarterly numbers");
    write("Report.PDF", "summary");
    write("Report - copy.PDF", "summary");
    write("paper.pdf", "first draft");  // a copy's name, other contents
    write("paper (1).pdf", "final draft");
    write("take-a.wav", bytes(kTakeBytes, 'w'));  // three copies
    write("take-bb.wav", bytes(kTakeBytes, 'w'));
    write("take-ccc.wav", bytes(kTakeBytes, 'w'));
    write("tail-a.bin",
          bytes(kContentFloorBytes, 't') + bytes(kTailBytes - kContentFloorBytes, 'x'));
    write("tail-b.bin",
          bytes(kContentFloorBytes, 't') + bytes(kTailBytes - kContentFloorBytes, 'y'));
    write("small-a.txt", bytes(kContentFloorBytes, 's'));  // at the floor, not above
    write("small-b.txt", bytes(kContentFloorBytes, 's'));
    write("line\nbreak.bin", bytes(kTakeBytes, 'n'));  // unsafe in a newline-joined list
    write("linebreak.bin", bytes(kTakeBytes, 'n'));
    write("Project/plan.txt", "plan");
    write("Project (1)/plan.txt", "plan");
    write(".hidden (1)", "hidden");
    writeAged("old.dmg", bytes(3000, 'd'), 31 * 24h);
    writeAged("new.dmg", bytes(3000, 'e'), 29 * 24h);
    writeAged("SETUP.PKG", bytes(2000, 'p'), 40 * 24h);
    writeAged("tool.iso", bytes(1500, 'i'), 40 * 24h);  // a stale installer and its copy
    writeAged("tool (1).iso", bytes(1500, 'i'), 40 * 24h);
    fs::resize_file(write("movie.mp4", ""), kMovieBytes);
  }
  // The size of one file of the fixture.
  std::int64_t sizeOf(const std::string& name) const {
    return static_cast<std::int64_t>(fs::file_size(home_ / "Downloads" / name));
  }

  ScratchFolder home_;
  FileUndoStack undoStack_{filestest::realFileOperations()};
  DownloadsPurgeService service_{filestest::realPurgeServices(home_.path(), undoStack_)};
};

TEST_F(DownloadsPurgeServiceTest, groupsOnlyFilesWithIdenticalContents) {
  writeFixture();
  const PurgeAnalysis analysis = service_.analyzeDownloads();

  std::map<std::string, std::vector<std::string>> groups;
  std::int64_t groupBytes = 0;
  for (const DuplicateGroup& group : analysis.duplicateGroups) {
    for (const Url& duplicate : group.duplicates)
      groups[nameOf(group.original)].push_back(nameOf(duplicate));
    groupBytes += group.size;
  }
  const std::map<std::string, std::vector<std::string>> expected = {
      {"invoice.pdf", {"invoice-final.pdf"}}, {"report.pdf", {"report (1).pdf"}},
      {"Report.PDF", {"Report - copy.PDF"}},  {"take-a.wav", {"take-bb.wav", "take-ccc.wav"}},
      {"tool.iso", {"tool (1).iso"}},
  };
  EXPECT_EQ(groups, expected);
  EXPECT_EQ(analysis.duplicateCount(), 6u);
  EXPECT_EQ(groupBytes, kInvoiceBytes + sizeOf("report (1).pdf") + sizeOf("Report - copy.PDF") +
                            2 * kTakeBytes + sizeOf("tool (1).iso"));

  std::set<std::string> stale;
  for (const Url& installer : analysis.staleInstallers) stale.insert(nameOf(installer));
  EXPECT_EQ(stale, (std::set<std::string>{"old.dmg", "SETUP.PKG", "tool.iso", "tool (1).iso"}));
  ASSERT_EQ(analysis.largeFiles.size(), 1u);
  EXPECT_EQ(nameOf(analysis.largeFiles.front()), "movie.mp4");
  // Installers count unless they are in a group; the kept tool.iso does not, the large file not.
  EXPECT_EQ(analysis.totalReclaimableBytes, groupBytes + sizeOf("old.dmg") + sizeOf("SETUP.PKG"));
}

TEST_F(DownloadsPurgeServiceTest, rowsOfferTheDuplicatesTogetherAndEachFileAlone) {
  writeFixture();
  const PurgeAnalysis analysis = service_.analyzeDownloads();
  const std::string freed = DownloadsPurgeService::formatBytes(analysis.duplicateBytes());

  const auto rows = service_.generateCandidates("clean up downloads", SearchIntent({}));

  ASSERT_EQ(rows.size(), 1u + 6u + 4u);
  const SearchCandidate& summary = rows.front();
  EXPECT_EQ(summary.id(), "purge::summary");
  EXPECT_EQ(summary.type(), SearchCandidateType::systemToggle);
  EXPECT_EQ(summary.title(), "Clean 6 Duplicate Downloads");
  EXPECT_EQ(summary.subtitle(),
            "Frees " + freed + " disk space · Press Enter to Trash all duplicates safely");
  EXPECT_EQ(summary.localScore(), 1.0);
  EXPECT_EQ(summary.metadataValue("action"), "purge_downloads");
  EXPECT_EQ(summary.metadataValue("duplicateCount"), "6");
  EXPECT_EQ(summary.metadataValue("freedString"), freed);
  std::vector<Url> duplicates;
  for (const DuplicateGroup& group : analysis.duplicateGroups)
    duplicates.insert(duplicates.end(), group.duplicates.begin(), group.duplicates.end());
  EXPECT_EQ(DownloadsPurgeService::summaryTargets(summary), duplicates);

  const fs::path copy = home_ / "Downloads/invoice-final.pdf";
  const auto copyRow = std::find_if(rows.begin(), rows.end(), [&](const SearchCandidate& row) {
    return row.id() == "purge::file::" + copy.string();
  });
  ASSERT_NE(copyRow, rows.end());
  EXPECT_EQ(copyRow->title(), "invoice-final.pdf");
  EXPECT_EQ(copyRow->subtitle(), "Duplicate of invoice.pdf · 10.2 kB · Press Enter to Trash");
  EXPECT_EQ(copyRow->path(), urlOf(copy));
  EXPECT_EQ(copyRow->localScore(), 0.95);
  EXPECT_EQ(copyRow->metadata(), (CandidateMetadata{{"action", "trash_file"},
                                                    {"targetPath", copy.string()},
                                                    {"original", "invoice.pdf"}}));

  const fs::path installer = home_ / "Downloads/old.dmg";
  const auto installerRow = std::find_if(rows.begin(), rows.end(), [&](const SearchCandidate& row) {
    return row.id() == "purge::installer::" + installer.string();
  });
  ASSERT_NE(installerRow, rows.end());
  EXPECT_EQ(installerRow->subtitle(), "Older than 30 days · 3.0 kB · Press Enter to Trash");
  EXPECT_EQ(installerRow->localScore(), 0.92);
  EXPECT_EQ(installerRow->metadata(),
            (CandidateMetadata{{"action", "trash_file"}, {"targetPath", installer.string()}}));
}

TEST_F(DownloadsPurgeServiceTest, withoutDuplicatesThereIsNoSummaryRow) {
  EXPECT_TRUE(service_.generateCandidates("", SearchIntent({})).empty());  // no Downloads folder

  writeAged("old.dmg", bytes(3000, 'd'), 31 * 24h);
  write("paper.pdf", "first draft");
  write("paper (1).pdf", "final draft");
  const auto rows = service_.generateCandidates("", SearchIntent({}));

  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows.front().title(), "old.dmg");
}

TEST_F(DownloadsPurgeServiceTest, trashingTheSummaryIsOneUndoStepThatRestoresEveryFile) {
  writeFixture();
  const auto rows = service_.generateCandidates("", SearchIntent({}));
  const std::vector<Url> targets = DownloadsPurgeService::summaryTargets(rows.front());
  std::map<std::string, std::string> contents;
  for (const Url& target : targets) contents[target.filePath()] = contentsOf(target.filePath());

  const auto result = service_.trashFiles(targets);

  EXPECT_EQ(result.trashedCount, 6);
  // Each copy is as large as the file it copies, which stays.
  EXPECT_EQ(result.freedBytes, kInvoiceBytes + 2 * kTakeBytes + sizeOf("report.pdf") +
                                   sizeOf("Report.PDF") + sizeOf("tool.iso"));
  EXPECT_EQ(service_.analyzeDownloads().duplicateCount(), 0u);
  for (const auto& [path, bytes] : contents) EXPECT_FALSE(fs::exists(path)) << path;
  EXPECT_TRUE(fs::exists(home_ / "Downloads/invoice.pdf"));

  const std::vector<MoveRecord> restored = undoStack_.undoLatestBatch();
  EXPECT_EQ(restored.size(), 6u);
  for (const auto& [path, bytes] : contents) EXPECT_EQ(contentsOf(path), bytes) << path;
  for (const MoveRecord& record : restored) {
    const fs::path trashed = record.current.filePath();
    EXPECT_FALSE(fs::exists(trashed.parent_path().parent_path() / "info" /
                            (trashed.filename().string() + ".trashinfo")));
  }
}

TEST_F(DownloadsPurgeServiceTest, trashingNothingRecordsNoUndoStep) {
  const auto none = service_.trashFiles({});
  const auto vanished = service_.trashFiles({urlOf(home_ / "Downloads/gone.pdf")});

  EXPECT_EQ(none, (DownloadsPurgeService::TrashResult{0, 0}));
  EXPECT_EQ(vanished, (DownloadsPurgeService::TrashResult{0, 0}));
  EXPECT_THROW(undoStack_.undoLatestBatch(), FileOperationError);
}

TEST_F(DownloadsPurgeServiceTest, linuxPackagesAndImagesAreInstallersInAnyLetterCase) {
  const struct {
    const char* name;
    bool stale;
  } cases[] = {
      {"tool_1.2_amd64.deb", true}, {"tool-1.2.x86_64.rpm", true}, {"Editor.AppImage", true},
      {"org.app.flatpakref", true}, {"app_42.snap", true},         {"TOOL.DEB", true},
      {"disk.iso", true},           {"tool.debx", false},          {"snapshot.png", false},
      {"deb", false},
  };
  for (const auto& row : cases) writeAged(row.name, "package", 40 * 24h);
  writeAged("fresh.deb", "package", 2 * 24h);

  std::set<std::string> stale;
  for (const Url& installer : service_.analyzeDownloads().staleInstallers)
    stale.insert(nameOf(installer));

  for (const auto& row : cases) EXPECT_EQ(stale.contains(row.name), row.stale) << row.name;
  EXPECT_FALSE(stale.contains("fresh.deb"));
}

TEST_F(DownloadsPurgeServiceTest, looksInTheDownloadsFolderThatUserDirsNames) {
  home_.write(".config/user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"$HOME/Téléchargements\"\n");
  const ScopedEnvironment configHome("XDG_CONFIG_HOME", (home_ / ".config").c_str());
  writeAged("english.deb", "package", 40 * 24h);
  const fs::path localised = home_.write("Téléchargements/localised.deb", "package");
  fs::last_write_time(localised, fs::file_time_type::clock::now() - 40 * 24h);

  const PurgeAnalysis analysis = service_.analyzeDownloads();

  ASSERT_EQ(analysis.staleInstallers.size(), 1u);
  EXPECT_EQ(analysis.staleInstallers.front(), urlOf(localised));
}

TEST(DownloadsPurgeFormatBytesTest, writesSizesLikeEveryOtherTextOfTheLauncher) {
  const struct {
    const char* name;
    std::int64_t bytes;
    const char* expected;
  } cases[] = {
      {"zero", 0, "0 bytes"},
      {"negativeReadsAsZero", -5, "0 bytes"},
      {"oneByte", 1, "1 byte"},
      {"justBelowAKilobyte", 999, "999 bytes"},
      {"oneKilobyte", 1000, "1.0 kB"},
      {"binaryKilobyte", 1024, "1.0 kB"},
      {"justBelowAMegabyteRoundsUp", 999'999, "1.0 MB"},
      {"severalMegabytes", 5'500'000, "5.5 MB"},
      {"oneGigabyte", 1'000'000'000, "1.0 GB"},
      {"largeGigabytes", 3'500'000'000, "3.5 GB"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(DownloadsPurgeService::formatBytes(row.bytes), row.expected);
  }
}

}  // namespace
}  // namespace mivora
