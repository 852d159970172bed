// The result of a load or an open: a value, or the message of its failure. Asking a failed
// result for its value is a caller's mistake that throws, never undefined behaviour.
#include "hl/result.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace hl {
namespace {

Result<std::unique_ptr<int>> open_number(bool works) {
  if (!works) return failure("numbers.db: cannot be read");
  return std::make_unique<int>(7);
}

TEST(Result, HoldsAMoveOnlyValueOrTheMessageOfItsFailure) {
  auto opened = open_number(true);
  ASSERT_TRUE(opened.ok());
  EXPECT_EQ(opened.error(), "");
  std::unique_ptr<int> taken = std::move(opened).value();
  EXPECT_EQ(*taken, 7);

  const auto refused = open_number(false);
  EXPECT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "numbers.db: cannot be read");
  try {
    (void)refused.value();
    ADD_FAILURE() << "a failed result gave a value";
  } catch (const std::logic_error& e) {
    EXPECT_NE(std::string(e.what()).find("numbers.db: cannot be read"), std::string::npos) << e.what();
  }
}

TEST(Result, WithoutAValueItSaysOnlyWhetherItWorked) {
  const Result<void> worked;
  EXPECT_TRUE(worked.ok());
  EXPECT_EQ(worked.error(), "");
  const Result<void> failed = failure("settings.json: the top level must be an object");
  EXPECT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "settings.json: the top level must be an object");
}

}  // namespace
}  // namespace hl
