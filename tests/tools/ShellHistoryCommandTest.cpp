#include <gtest/gtest.h>

#include <sstream>

#include "platform/ScopedEnvironment.h"
#include "probe/Commands.h"
#include "store/ScratchFolder.h"

namespace mivora {
namespace {

TEST(ShellHistoryCommand, listsTheFilesAndCommandsOfTheGivenHome) {
  const platformtest::ScopedEnvironment histfile("HISTFILE", nullptr);
  const storetest::ScratchFolder home;
  home.write(".bash_history", "#1700000000\nrsync -av src/ dst/\nls\n");

  std::ostringstream out;
  probe::shellHistoryCommand({"shell-history", "--home", home.path().string()}, out);
  const nlohmann::json json = nlohmann::json::parse(out.str());
  EXPECT_EQ(out.str(), json.dump(2) + "\n") << "written as the other commands' JSON is";

  ASSERT_EQ(json["files"].size(), 1U);
  EXPECT_EQ(json["files"][0]["kind"], "bash");
  ASSERT_EQ(json["commands"].size(), 2U);
  EXPECT_EQ(json["commands"][0]["text"], "ls");
  EXPECT_TRUE(json["commands"][0]["date"].is_null());
  EXPECT_EQ(json["commands"][1]["text"], "rsync -av src/ dst/");
  EXPECT_EQ(json["commands"][1]["date"], "2023-11-14T22:13:20+00:00");
  EXPECT_THROW(probe::shellHistoryCommand({"shell-history", "--home"}, out), probe::UsageError);
}

TEST(CloneNameCommand, namesTheClonedFolderOrNull) {
  EXPECT_EQ(probe::cloneNameCommand({"clone-name", "git clone git@host:team/quasar.git"})["folder"],
            "quasar");
  EXPECT_TRUE(probe::cloneNameCommand({"clone-name", "git status"})["folder"].is_null());
  EXPECT_THROW(probe::cloneNameCommand({"clone-name"}), probe::UsageError);
}

}  // namespace
}  // namespace mivora
