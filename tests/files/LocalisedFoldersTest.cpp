#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/files/IndexQueryPath.h"
#include "core/files/WellKnownFolders.h"
#include "core/understanding/planning/MivoraPlanBridge.h"
#include "files/FileQueryTestSupport.h"
#include "platform/ScopedEnvironment.h"

namespace mivora {
namespace {

namespace fs = std::filesystem;
using filequerytest::FixtureHome;
using filequerytest::titlesOf;

// A home whose user-dirs.dirs gives French and German names to its standard folders.
class LocalisedFoldersTest : public ::testing::Test {
 protected:
  LocalisedFoldersTest() {
    indexertest::writeFile(fixture_.base.folder / "config/user-dirs.dirs",
                           "XDG_DOWNLOAD_DIR=\"$HOME/Téléchargements\"\n"
                           "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
  }

  FixtureHome fixture_;
  platformtest::ScopedEnvironment configHome_{"XDG_CONFIG_HOME",
                                              (fixture_.base.folder / "config").c_str()};
};

TEST_F(LocalisedFoldersTest, wellKnownFoldersAreTheUsersOwn) {
  const fs::path& home = fixture_.home();
  EXPECT_EQ(WellKnownFolders::in(home),
            (std::vector<fs::path>{home / "Téléchargements", home / "Desktop", home / "Dokumente"}));
}

TEST_F(LocalisedFoldersTest, pdfInDownloadsFindsThePdfsOfTheLocalisedFolder) {
  fixture_.index({fixture_.file("Téléchargements/facture.pdf"),
                  fixture_.file("Dokumente/bericht.pdf"),
                  fixture_.file("Téléchargements/notes.txt")});
  MivoraPlan plan;
  plan.route = MivoraPlan::Route::files;
  plan.task = MivoraPlan::Task::find;
  plan.fileKind = FileCategory::pdf;
  plan.folder = "Downloads";

  const SearchIntent intent = searchIntent(plan);
  const auto found =
      IndexQueryPath(fixture_.base.store, IndexPolicy::defaultPolicy()).candidates(intent);

  EXPECT_EQ(intent.folderHint, "Téléchargements");
  EXPECT_EQ(titlesOf(found), std::vector<std::string>{"facture.pdf"});
}

}  // namespace
}  // namespace mivora
