#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/linux/WindowClass.h"

namespace mivora {
namespace {

using namespace std::string_literals;

TEST(WindowClassTest, parsesTheTwoStringsOfTheProperty) {
  struct Case {
    std::string property;
    WindowClass expected;
  };
  const std::vector<Case> cases = {
      {"Navigator\0firefox-esr\0"s, {"Navigator", "firefox-esr"}},
      {"gimp\0Gimp"s, {"gimp", "Gimp"}},  // the last end missing
      {"only\0"s, {"only", ""}},
      {""s, {"", ""}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WindowClass::parse(c.property), c.expected) << c.expected.instance;
  }
}

TEST(WindowClassTest, belongsToTheEntryNamedByIdOrStartupClassIgnoringCase) {
  struct Case {
    const char* name;
    WindowClass window;
    const char* applicationId;
    const char* startupWmClass;
    bool expected;
  };
  const std::vector<Case> cases = {
      {"class is the id", {"Navigator", "firefox-esr"}, "firefox-esr", "", true},
      {"instance is the id in other case", {"nautilus", "Org.gnome.Nautilus"},
       "org.gnome.nautilus", "", true},
      {"startup class", {"gimp-2.10", "Gimp-2.10"}, "gimp", "gimp-2.10", true},
      {"another application", {"Navigator", "firefox-esr"}, "chromium", "Chromium", false},
      {"only a part of the id", {"code", "Code"}, "code-insiders", "", false},
      {"empty names match nothing", {"", ""}, "", "", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.window.belongsTo(c.applicationId, c.startupWmClass), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace mivora
