// The character check of typed worker IDs and prices.
#include "core/NumberRules.h"

#include <gtest/gtest.h>

using qm::isNumber;

namespace {

// An empty text, digits, points and the letters a to f in either case pass; a sign, comma, space,
// any other letter, or full-width digits each fail.
TEST(IsNumber, AcceptsPointsDigitsAndHexLettersOnly) {
    const struct {
        const char* text;
        bool accepted;
    } cases[] = {
        {"", true},     {"007", true}, {"12.50", true},  {"12a", true},  {"DEADbeef", true},
        {"...", true},  {"-5", false}, {"12,50", false}, {"1 2", false}, {"ł", false},
        {"12ż", false}, {"g", false},  {"x1", false},    {"+1", false},  {"１２", false},
    };
    // The case's text follows a failure, to name which case failed.
    for (const auto& c : cases)
        EXPECT_EQ(isNumber(QString::fromUtf8(c.text)), c.accepted) << c.text;
}

} // namespace
