#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>

#include "core/model/SecretCheckWork.h"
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

// One command fetching many addresses, of about `bytes`.
std::string fetchOfManyAddresses(std::size_t bytes) {
  std::string command = "curl";
  while (command.size() < bytes) command += " https://example.org/a?page=1";
  return command;
}

// Pasted blobs of 300 KB and 600 KB are left out before the secret check reads them: the
// listing answers at once, and the check's work is that of the short commands alone.
TEST(ShellHistoryCommand, leavesOutLongCommandsWithoutCheckingThem) {
  const platformtest::ScopedEnvironment histfile("HISTFILE", nullptr);
  const storetest::ScratchFolder home;
  const std::string shortFetch = fetchOfManyAddresses(1);
  home.write(".bash_history", "ls\n" + fetchOfManyAddresses(300'000) + "\n" +
                                  fetchOfManyAddresses(600'000) + "\n" + shortFetch + "\n");

  const std::uint64_t before = SecretCheckWork::bytesExamined();
  std::ostringstream out;
  probe::shellHistoryCommand({"shell-history", "--home", home.path().string()}, out);
  const std::uint64_t examined = SecretCheckWork::bytesExamined() - before;

  const nlohmann::json json = nlohmann::json::parse(out.str());
  ASSERT_EQ(json["commands"].size(), 2U);
  EXPECT_EQ(json["commands"][0]["text"], shortFetch);
  EXPECT_EQ(json["commands"][1]["text"], "ls");
  EXPECT_LT(examined, 100U * shortFetch.size()) << "bytes the secret check examined";
}

TEST(CloneNameCommand, namesTheClonedFolderOrNull) {
  EXPECT_EQ(probe::cloneNameCommand({"clone-name", "git clone git@host:team/quasar.git"})["folder"],
            "quasar");
  EXPECT_TRUE(probe::cloneNameCommand({"clone-name", "git status"})["folder"].is_null());
  EXPECT_THROW(probe::cloneNameCommand({"clone-name"}), probe::UsageError);
}

}  // namespace
}  // namespace mivora
