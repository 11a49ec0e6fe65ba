#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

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

}  // namespace
}  // namespace mivora
