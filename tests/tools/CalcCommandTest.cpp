#include <gtest/gtest.h>

#include "probe/Commands.h"

namespace mivora {
namespace {

TEST(CalcCommand, printsTheAnswerWithItsDisplayText) {
  const nlohmann::json json = probe::calcCommand({"calc", " 17.5% of 1240 "});
  EXPECT_EQ(json["query"], " 17.5% of 1240 ");
  EXPECT_EQ(json["answer"]["expression"], "17.5% of 1240");
  EXPECT_DOUBLE_EQ(json["answer"]["value"].get<double>(), 217);
  EXPECT_EQ(json["answer"]["text"], "217");
}

TEST(CalcCommand, noAnswerIsNull) {
  const nlohmann::json json = probe::calcCommand({"calc", "1/0"});
  EXPECT_EQ(json["query"], "1/0");
  EXPECT_TRUE(json["answer"].is_null());
}

TEST(CalcCommand, takesExactlyOneExpression) {
  EXPECT_THROW(probe::calcCommand({"calc"}), probe::UsageError);
  EXPECT_THROW(probe::calcCommand({"calc", "2", "+2"}), probe::UsageError);
}

}  // namespace
}  // namespace mivora
