/*
 * Checks that an answer's code counts as zero both as a number and as text that reads as zero.
 */
#include "foundation/JsonUtil.h"

#include <gtest/gtest.h>

using JsonUtil::Json;

TEST(JsonCodeNumberTest, CodeReadAsANumber) {
    const struct {
        const char* answer;
        bool zero;
    } cases[] = {
        {R"({"code":0})", true},      {R"({"code":"0"})", true},   {R"({"code":0.0})", true},
        {R"({"code":" 0 "})", true},  {R"({"code":"00"})", true},  {R"({"code":"0.0"})", true},
        {R"({"code":1})", false},     {R"({"code":"2"})", false},  {R"({"code":"abc"})", false},
        {R"({"code":""})", false},    {R"({"code":null})", false}, {R"({"code":false})", false},
        {R"({"msg":"none"})", false}, {R"([0])", false},
    };
    for (const auto& c : cases) {
        // Blanks and extra zeros are accepted, but empty text, null, false, a missing code and an
        // answer that is no object are not zero.
        EXPECT_EQ(JsonUtil::codeNumberIsZero(Json::parse(c.answer)), c.zero) << c.answer;
    }
}
