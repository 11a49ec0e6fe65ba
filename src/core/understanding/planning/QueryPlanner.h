#pragma once

#include <mutex>
#include <string>
#include <vector>

namespace mivora {

// The code-and-mail planner. So far it holds the names of the people known from mail, which
// the launcher hands over after each rebuild of the mail index and the people catalog reads.
class QueryPlanner {
 public:
  // The program's planner, created on first use and kept for the life of the program.
  static QueryPlanner& shared();

  // Any thread: replaces the known people.
  void setKnownPeople(std::vector<std::string> people);

  // Any thread: a copy of the known people; empty until they were first handed over.
  std::vector<std::string> knownPeopleSnapshot() const;

 private:
  mutable std::mutex lock_;
  std::vector<std::string> knownPeople_;  // guarded by lock_
};

}  // namespace mivora
