#pragma once

#include <string_view>

// The program a shell command line runs, read past what only sets up its run: settings of
// variables ("PGPASSWORD=… pg_dump"), and the programs that run another one with their options
// ("sudo -u postgres psql", "doas", "env LANG=C sort", "time", "nohup", "nice -n 19", "exec").
// Pure; any thread.
namespace mivora::CommandWord {

// The command's program word as typed ("sudo mysql_secure_installation" →
// "mysql_secure_installation", "git status" → "git"); empty when nothing is left to run.
// Words are split at blanks; quotes are not read.
std::string_view of(std::string_view command);

}  // namespace mivora::CommandWord
