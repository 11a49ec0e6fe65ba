#pragma once

#include <gtest/gtest.h>
#include <unicode/timezone.h>

#include <cstdlib>
#include <ctime>

namespace mivora::testenv {

// Runs the tests in UTC whatever this computer's zone. ICU reads the zone once, when it is
// first asked, and keeps it: a test that sets TZ for a while would otherwise decide the zone
// of every later test that formats a time.
class FixedTimeZone : public ::testing::Environment {
 public:
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
    icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone("UTC"));
  }
};

}  // namespace mivora::testenv
