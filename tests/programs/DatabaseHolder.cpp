// database-holder <file> [<seconds>]
//   Opens the SQLite database and holds it as another program can (a database tool in a
//   transaction, a backup): takes "BEGIN EXCLUSIVE", waiting for it as long as it takes, prints
//   "held", and keeps the lock until its standard input ends or a line comes, or until
//   <seconds> have passed when given; then it rolls back and ends. It ends for good when the
//   program that started it ends.
#include <poll.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <sqlite3.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: database-holder <file> [<seconds>]\n");
    return 2;
  }
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  sqlite3* database = nullptr;
  if (sqlite3_open_v2(argv[1], &database, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    std::fprintf(stderr, "database-holder: cannot open %s\n", argv[1]);
    return 1;
  }
  sqlite3_busy_timeout(database, 60'000);
  if (sqlite3_exec(database, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) != SQLITE_OK) {
    std::fprintf(stderr, "database-holder: %s\n", sqlite3_errmsg(database));
    return 1;
  }
  std::puts("held");
  std::fflush(stdout);
  const int timeoutMs = argc == 3 ? std::atoi(argv[2]) * 1000 : -1;
  pollfd input{.fd = STDIN_FILENO, .events = POLLIN};
  ::poll(&input, 1, timeoutMs);
  sqlite3_exec(database, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(database);
  return 0;
}
