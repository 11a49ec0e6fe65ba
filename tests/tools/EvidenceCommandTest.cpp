#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <sstream>

#include "probe/Commands.h"
#include "store/ScratchFolder.h"

namespace mivora {
namespace {

using nlohmann::json;

constexpr const char* kNow = "2025-12-06T12:00:00Z";

// Runs the command with `input` as its standard input.
json withInput(const std::string& input, const probe::Arguments& arguments) {
  std::istringstream stream(input);
  std::streambuf* saved = std::cin.rdbuf(stream.rdbuf());
  try {
    json answer = probe::evidenceCommand(arguments);
    std::cin.rdbuf(saved);
    return answer;
  } catch (...) {
    std::cin.rdbuf(saved);
    throw;
  }
}

std::vector<std::string> ids(const json& answer, const char* list = "events",
                             const char* key = "id") {
  std::vector<std::string> found;
  for (const json& item : answer.at(list)) found.push_back(item.at(key));
  return found;
}

class EvidenceCommand : public testing::Test {
 protected:
  void SetUp() override {
    const std::string lines =
        R"({"id":"meeting","start":"2025-12-06T10:00:00Z","end":"2025-12-06T11:00:00Z","kind":"observed","appName":"Calendar","title":"Weekly review","source":"activity","strength":70,"confidence":1,"privacyClass":"localContextOnly","terms":[]})"
        "\n"
        R"({"id":"download","start":"2025-12-06T10:30:00Z","kind":"downloaded","resourceType":"file","documentPath":"/tmp/CAFÉ-menu.pdf","source":"fileSystem","strength":30,"confidence":1,"privacyClass":"localContextOnly","terms":["lunch"]})"
        "\n"
        R"({"id":"key","start":"2025-12-06T10:40:00Z","kind":"opened","documentPath":"/tmp/id_rsa","source":"mivoraAction","strength":100,"confidence":1,"privacyClass":"localContextOnly","terms":[]})"
        "\n";
    const json recorded = withInput(lines, {"evidence", "record", "--db", db(), "--now", kNow});
    ASSERT_EQ(recorded, (json{{"read", 3}, {"count", 2}})) << "the private key is not stored";
  }
  std::string db() const { return (folder_ / "evidence-v1.sqlite").string(); }
  storetest::ScratchFolder folder_;
};

TEST_F(EvidenceCommand, queriesByFoldedTermsKindsAndRange) {
  const auto query = [&](probe::Arguments extra) {
    probe::Arguments arguments = {"evidence", "query", "--db", db(), "--now", kNow};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return ids(probe::evidenceCommand(arguments));
  };
  EXPECT_EQ(query({}), (std::vector<std::string>{"download", "meeting"}));
  EXPECT_EQ(query({"cafe"}), std::vector<std::string>{"download"});
  EXPECT_EQ(query({"--kind", "observed"}), std::vector<std::string>{"meeting"});
  EXPECT_EQ(query({"--min-strength", "70"}), std::vector<std::string>{"meeting"});
  EXPECT_EQ(query({"--from", "2025-12-06T10:20:00Z", "--to", "2025-12-06T10:25:00Z"}),
            std::vector<std::string>{"meeting"});
  EXPECT_TRUE(query({"--source", "clipboard"}).empty());
}

TEST_F(EvidenceCommand, joinsAPlanFromAFile) {
  const std::string plan = folder_.write("plan.json", R"({
    "anchor": {"activities": ["observed"]},
    "target": {"activities": ["downloaded"]},
    "relation": "during"})");
  const json answer = probe::evidenceCommand({"evidence", "join", plan, "--db", db(), "--now", kNow});
  ASSERT_EQ(answer["joins"].size(), 1u);
  EXPECT_EQ(answer["joins"][0]["anchor"], "meeting");
  EXPECT_EQ(answer["joins"][0]["target"], "download");
  EXPECT_EQ(answer["joins"][0]["explanation"]["text"], "Downloaded during observed");
  EXPECT_EQ(answer["joins"][0]["explanation"]["strength"], 30);
}

TEST_F(EvidenceCommand, countsAndClearsBySource) {
  EXPECT_EQ(probe::evidenceCommand({"evidence", "count", "--db", db(), "--source", "fileSystem"}),
            (json{{"count", 1}}));
  EXPECT_EQ(probe::evidenceCommand({"evidence", "clear", "--db", db(), "--source", "fileSystem"}),
            (json{{"count", 1}}));
}

TEST_F(EvidenceCommand, badInputIsAUsageError) {
  const struct {
    const char* why;
    std::string input;
    probe::Arguments arguments;
  } cases[] = {
      {"unknown kind", R"({"start":"2025-12-06T10:00:00Z","kind":"looked","source":"activity","strength":70})",
       {"evidence", "record", "--db", db()}},
      {"strength 40", R"({"start":"2025-12-06T10:00:00Z","kind":"opened","source":"activity","strength":40})",
       {"evidence", "record", "--db", db()}},
      {"not JSON", "{", {"evidence", "record", "--db", db()}},
      {"no database", "", {"evidence", "count"}},
      {"unknown subcommand", "", {"evidence", "drop", "--db", db()}},
  };
  for (const auto& c : cases)
    EXPECT_THROW(withInput(c.input, c.arguments), probe::UsageError) << c.why;
}

}  // namespace
}  // namespace mivora
