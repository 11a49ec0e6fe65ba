#include "core/sources/CommandWord.h"

#include <gtest/gtest.h>

#include "NamedRows.h"

namespace mivora {
namespace {

struct Row {
  const char* name;
  const char* command;
  const char* program;
};

class CommandWordTest : public testing::TestWithParam<Row> {};

TEST_P(CommandWordTest, isTheProgramTheLineRuns) {
  EXPECT_EQ(CommandWord::of(GetParam().command), GetParam().program);
}

INSTANTIATE_TEST_SUITE_P(
    CommandWord, CommandWordTest,
    testing::Values(
        Row{"aPlainCommand", "git status", "git"},
        Row{"behindSudo", "sudo mysql_secure_installation", "mysql_secure_installation"},
        Row{"behindSudoAndItsUser", "sudo -u postgres pg_dump shop", "pg_dump"},
        Row{"behindSudosLongOptionWithItsValue", "sudo --user postgres -E psql", "psql"},
        Row{"behindSudosOptionWithAnAttachedValue", "sudo -upostgres --user=ann psql", "psql"},
        Row{"behindDoas", "doas -u root rc-service sshd restart", "rc-service"},
        Row{"behindEnvAndItsSettings", "env -u LANG PGPASSWORD=x LC_ALL=C pg_restore -d shop",
            "pg_restore"},
        Row{"behindTheShellsOwnSetting", "PGPASSWORD=x pg_basebackup -D out", "pg_basebackup"},
        Row{"behindTimeNohupNiceAndExec", "time nohup nice -n 19 exec -a x borg_backup",
            "borg_backup"},
        Row{"behindARunnerNamedByItsPath", "/usr/bin/sudo -- apt_helper", "apt_helper"},
        Row{"onTheContinuedLine", "sudo \nmysql_upgrade", "mysql_upgrade"},
        Row{"nothingLeftToRun", "sudo -u postgres", ""},
        Row{"onlySettings", "LANG=C", ""},
        Row{"anEqualsSignInAnArgumentIsNoSetting", "make CC=clang", "make"}),
    rowName);

}  // namespace
}  // namespace mivora
