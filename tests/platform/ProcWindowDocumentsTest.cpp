#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "ScopedEnvironment.h"
#include "platform/fake/FakeRecentlyUsedFiles.h"
#include "platform/linux/ProcWindowDocuments.h"
#include "store/ScratchFolder.h"

namespace mivora {
namespace {

using ::testing::Contains;
using ::testing::Field;
using ::testing::Not;

TEST(ProcWindowDocuments, openRegularFilesAndRememberedOnesAreCandidates) {
  storetest::ScratchFolder folder;
  const auto open = folder / "notes.md";
  std::ofstream(open) << "notes";
  std::ifstream held(open);
  auto remembered = std::make_shared<FakeRecentlyUsedFiles>();
  remembered->setUses({{.path = "/data/report.odt", .lastUsed = Date{}}});
  RecentlyUsedFiles::setShared(remembered);

  const auto candidates = ProcWindowDocuments().candidates(getpid());
  RecentlyUsedFiles::setShared(nullptr);

  using Candidate = WindowDocuments::Candidate;
  EXPECT_THAT(candidates, Contains(Field(&Candidate::path, open.string())));
  EXPECT_THAT(candidates, Contains(Field(&Candidate::path, "/data/report.odt")));
  EXPECT_THAT(candidates, Not(Contains(Field(&Candidate::path, ::testing::StartsWith("/dev/")))));
  // An exited or unknown process has no open files; the remembered ones stay.
  remembered->setUses({});
  RecentlyUsedFiles::setShared(remembered);
  EXPECT_TRUE(ProcWindowDocuments().candidates(0).empty());
  EXPECT_TRUE(ProcWindowDocuments().candidates(999'999'999).empty());
  RecentlyUsedFiles::setShared(nullptr);
}

// A program's own files (its settings, caches, profile) are told from the documents it has open,
// so that a folder of them being excluded does not make every window of the program private.
TEST(ProcWindowDocuments, openFilesInHiddenAndStandardFoldersAreTheProgramsOwn) {
  storetest::ScratchFolder folder;
  const auto home = folder / "home";
  const platformtest::ScopedEnvironment homeVariable("HOME", home.c_str());
  const auto cache = folder / "cache";  // a standard folder outside the home
  const platformtest::ScopedEnvironment cacheVariable("XDG_CACHE_HOME", cache.c_str());
  RecentlyUsedFiles::setShared(std::make_shared<FakeRecentlyUsedFiles>());
  using Source = WindowDocuments::Source;
  struct Row {
    std::filesystem::path file;
    Source source;
  };
  const Row rows[] = {
      {home / "Documents/plan.txt", Source::open},
      {home / ".bashrc", Source::open},  // a hidden file of the home is a document like any
      {home / ".mozilla/profile/places.sqlite", Source::programState},
      {home / ".config/editor/settings.ini", Source::programState},
      {cache / "viewer/thumbnails.db", Source::programState},
  };
  std::vector<std::ifstream> held;
  for (const Row& row : rows) {
    std::filesystem::create_directories(row.file.parent_path());
    std::ofstream(row.file) << "x";
    held.emplace_back(row.file);
  }

  const auto candidates = ProcWindowDocuments().candidates(getpid());
  RecentlyUsedFiles::setShared(nullptr);

  for (const Row& row : rows) {
    const auto path = std::filesystem::canonical(row.file).string();
    const auto found = std::ranges::find(candidates, path, &WindowDocuments::Candidate::path);
    ASSERT_NE(found, candidates.end()) << path;
    EXPECT_EQ(found->source, row.source) << path;
  }
}

}  // namespace
}  // namespace mivora
