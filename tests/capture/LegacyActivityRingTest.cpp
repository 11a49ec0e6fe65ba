#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "NamedRows.h"
#include "capture/RingFiles.h"
#include "core/capture/LegacyActivityRing.h"
#include "store/ScratchFolder.h"

namespace mivora {
namespace {

using ringtest::Slot;
using ringtest::slot;

struct RingCase {
  const char* name;
  std::vector<Slot> slots;
  std::size_t shortLastSlot;
  std::vector<std::string> expected;
};

const std::string kLongest(2046, 'x');

class RingReading : public ::testing::TestWithParam<RingCase> {};

TEST_P(RingReading, readsTheRecordsThatFitTheirSlots) {
  storetest::ScratchFolder folder;
  const auto file = folder / "context-activity.ring";
  ringtest::writeRing(file, GetParam().slots, GetParam().shortLastSlot);
  EXPECT_EQ(LegacyActivityRing::records(file), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Slots, RingReading,
    ::testing::Values(
        RingCase{"HeaderOnly", {}, 0, {}},
        RingCase{"EmptySlotPassedOver", {slot("a"), Slot{0, "ignored"}, slot("b")}, 0, {"a", "b"}},
        RingCase{"LongestRecordRead", {Slot{2046, kLongest}}, 0, {kLongest}},
        RingCase{"TooLongSkippedAndReadingGoesOn", {Slot{2047, "x"}, slot("b")}, 0, {"b"}},
        RingCase{"LengthBeyondAnySlot", {Slot{0xFFFF, "x"}, slot("c")}, 0, {"c"}},
        RingCase{"ShortLastSlotEndsReading", {slot("a")}, 1000, {"a"}}),
    rowName);

TEST(LegacyActivityRing, readsAtMostTheCapacity) {
  storetest::ScratchFolder folder;
  const auto file = folder / "context-activity.ring";
  ringtest::writeRing(file, {slot("a"), slot("b"), slot("c")});
  EXPECT_EQ(LegacyActivityRing::records(file, 2), (std::vector<std::string>{"a", "b"}));
}

TEST(LegacyActivityRing, aMissingFileOrAFolderCannotBeRead) {
  storetest::ScratchFolder folder;
  EXPECT_THROW(LegacyActivityRing::records(folder / "absent.ring"), LegacyActivityRing::ReadError);
  EXPECT_THROW(LegacyActivityRing::records(folder.folder("a-folder.ring")),
               LegacyActivityRing::ReadError);
}

}  // namespace
}  // namespace mivora
