#include <gtest/gtest.h>

#include "core/files/IndexRoots.h"
#include "files/ProviderTestSupport.h"

namespace mivora {
namespace {

namespace fs = std::filesystem;

TEST(IndexRoots, theOwnerOfASharedContainerIsItsLastNamePiece) {
  struct Row {
    const char* path;
    std::optional<std::string> owner;
  };
  const std::vector<Row> rows = {
      {"/h/Library/Group Containers/ABCDE12345.org.sample.Notebook.data", "Notebook"},
      {"/h/Library/Group Containers/ABCDE12345.group.net.whatsapp.shared/Message/Media",
       "whatsapp"},
      {"/h/Library/Group Containers/ABCDE12345.app.group.data", std::nullopt},
      {"/h/Library/Group Containers/group.org.sample.Notebook", std::nullopt},
      {"/h/abcde12345.org.sample.Notebook", std::nullopt},   // a team identifier is upper case
      {"/h/ABCDE12345.org.sample", std::nullopt},           // too few pieces
      {"/h/ABCDE12345.org.sample.7zip", "sample"},  // a name begins with a letter
      {"/h/Documents/report.pdf", std::nullopt},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(IndexRoots::containerOwner(row.path), row.owner) << row.path;
  }
}

TEST(IndexRoots, theMessagingMediaFolderIsFoundInItsSharedContainer) {
  const providertest::ProviderHome place;
  const fs::path containers = place.home / "Library" / "Group Containers";
  EXPECT_FALSE(IndexRoots::findWhatsAppMediaRoot(containers)) << "no containers folder";

  fs::create_directories(containers / "ABCDE12345.org.sample.Notebook");
  EXPECT_FALSE(IndexRoots::findWhatsAppMediaRoot(containers));

  const fs::path container = containers / "ABCDE12345.group.net.WhatsApp.shared";
  fs::create_directories(container);
  EXPECT_EQ(IndexRoots::findWhatsAppMediaRoot(containers), container);

  fs::create_directories(container / "Message" / "Media");
  EXPECT_EQ(IndexRoots::findWhatsAppMediaRoot(containers), container / "Message" / "Media");
}

TEST(IndexRoots, extraFoldersFollowTheHomeFolderOnceAndTheMediaFolderComesLast) {
  const fs::path home = "/home/ana";
  const fs::path media = "/home/ana/Library/Group Containers/ABCDE12345.group.net.whatsapp.shared";
  const IndexPolicy policy({},
                           {Url::fromFilePath("/home/ana"), Url::fromFilePath("/srv/shared"),
                            Url::fromFilePath(media.string())},
                           {});

  const IndexRoots roots = IndexRoots::make({home}, policy, media);

  EXPECT_EQ(roots.paths(),
            (std::vector<std::string>{"/home/ana", "/srv/shared", media.string(), media.string()}));
  EXPECT_EQ(roots.sources, (std::map<std::string, std::string>{{media.string(), "whatsapp"}}));
}

}  // namespace
}  // namespace mivora
