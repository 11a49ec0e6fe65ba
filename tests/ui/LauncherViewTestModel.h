#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "shell/LauncherViewModelHarness.h"

namespace mivora::uitest {

// A file result titled with its name; `section` set when given.
inline SearchCandidate fileRow(const std::string& name, std::optional<std::string> section = {}) {
  SearchCandidate candidate = shelltest::namedFile(name);
  return section ? shelltest::inSection(std::move(candidate), *section) : candidate;
}

// The shell tests' launcher view model, whose sources find nothing unless told, with the
// results it opens recorded in `dispatched`; its background work runs when the test calls
// `settle()`.
class LauncherViewModelFixture : public shelltest::LauncherViewModelTest {
 protected:
  LauncherServices services() {
    LauncherServices s = LauncherViewModelTest::services();
    s.dispatch = [this](const SearchCandidate& candidate, SearchAction, const std::string&,
                        std::optional<std::int64_t>, const std::optional<std::string>&) {
      dispatched.push_back(candidate.id());
      return ActionDispatcher::Outcome{};
    };
    return s;
  }

  LauncherViewModel& makeViewModel() {
    vm = std::make_unique<LauncherViewModel>(services(), /*onDismiss=*/nullptr,
                                             /*startsBackgroundWork=*/false,
                                             /*animatesLayout=*/false);
    return *vm;
  }

  // Lets a typed query's 15 ms intake delay pass, then runs what is queued until nothing is.
  void settle() {
    loop.advance(std::chrono::milliseconds(15));
    LauncherViewModelTest::settle();
  }

  std::vector<std::string> dispatched;  // ids of the results opened
};

}  // namespace mivora::uitest
