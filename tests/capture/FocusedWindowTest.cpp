#include <gtest/gtest.h>

#include <fstream>

#include "core/capture/FocusedWindow.h"
#include "core/store/ProjectRoots.h"
#include "platform/fake/FakeWindowDocuments.h"
#include "store/ScratchFolder.h"

namespace mivora {
namespace {

using std::chrono::hours;

constexpr std::int64_t kEditor = 4242;

class FocusedWindowTest : public ::testing::Test {
 protected:
  FocusedWindowTest() {
    std::filesystem::create_directories(folder_ / "p/.git");
    ProjectRoots::forgetCachedRoots();
  }

  FocusedWindow::Info read(std::string title, const IndexPolicy& policy = IndexPolicy::defaultPolicy()) {
    return FocusedWindow::read({.processId = kEditor, .title = std::move(title)}, policy, documents_);
  }
  std::string path(const char* relative) const { return (folder_ / relative).string(); }

  storetest::ScratchFolder folder_;
  FakeWindowDocuments documents_;
  Date now_ = std::chrono::system_clock::now();
};

TEST_F(FocusedWindowTest, theDocumentIsTheNewestCandidateNamedInTheTitle) {
  documents_.set(kEditor, {{path("p/notes.md"), now_ - hours(2)},
                           {path("old/notes.md"), now_ - hours(5)},
                           {path("p/other.md"), now_}});
  const auto info = read("notes.md — Text Editor");
  EXPECT_EQ(info, (FocusedWindow::Info{.title = "notes.md — Text Editor",
                                       .documentPath = path("p/notes.md"),
                                       .projectRoot = path("p")}));
  EXPECT_EQ(read("Untitled — Text Editor").documentPath, std::nullopt);
}

TEST_F(FocusedWindowTest, policyWithholdsTitlesAndDocuments) {
  documents_.set(kEditor, {{path("p/.env"), now_}, {path("secret/plan.md"), now_},
                           {path("keys/id_rsa_work"), now_}});
  const IndexPolicy policy({path("secret")}, {}, IndexPolicy::defaultSensitivePatterns());
  struct Case {
    const char* title;
    std::optional<std::string> expectedTitle;
    std::optional<std::string> expectedDocument;
    bool expectedWithheld;  // a picture of the window would show what the policy kept back
  };
  const Case cases[] = {
      {".env", std::nullopt, std::nullopt, true},
      {"plan.md — Editor", std::nullopt, std::nullopt, true},
      {"id_rsa_work — Viewer", std::nullopt, std::nullopt, true},
      {"", std::nullopt, std::nullopt, false},
  };
  for (const Case& c : cases) {
    const auto info = read(c.title, policy);
    EXPECT_EQ(info.title, c.expectedTitle) << c.title;
    EXPECT_EQ(info.documentPath, c.expectedDocument) << c.title;
    EXPECT_EQ(info.projectRoot, std::nullopt) << c.title;
    EXPECT_EQ(info.withheld, c.expectedWithheld) << c.title;
  }
}

TEST_F(FocusedWindowTest, longTitlesAreCutTo256Characters) {
  const std::string title(300, 'a');
  EXPECT_EQ(read(title).title, std::string(256, 'a'));
  EXPECT_EQ(read(std::string(10'000, 'b')).title->size(), 256u);
}

TEST_F(FocusedWindowTest, nothingKnownGivesNothing) {
  EXPECT_EQ(FocusedWindow::read({}, IndexPolicy::defaultPolicy(), documents_), FocusedWindow::Info{});
}

}  // namespace
}  // namespace mivora
