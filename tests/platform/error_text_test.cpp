// Reason texts end a failure line, so whatever the system's text carries at its
// end (a full stop, a line break, blanks) must go, and nothing before it.
#include "platform/error_text.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

TEST(ErrorText, TrimReasonRemovesOnlyTrailingBlanksControlsAndFullStops) {
    const struct {
        const char* text;
        const char* trimmed;
    } cases[] = {
        {"No such file or directory", "No such file or directory"},
        {"Permission denied.\n", "Permission denied"},
        {"a. b.. \t\r\n.", "a. b"},
        {"  leading kept", "  leading kept"},
        {"Stop!", "Stop!"},  // U+0021 is the first character that stays
        {"没有那个文件或目录。", "没有那个文件或目录。"},  // a full-width stop is text
        {". \x01", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(quorva::TrimReason(QString::fromUtf8(c.text)), QString::fromUtf8(c.trimmed)) << c.text;
}

TEST(ErrorText, ReasonTextIsTheSystemsTextTrimmed) {
    const QString reason = quorva::ReasonText(ENOENT);
    EXPECT_FALSE(reason.isEmpty());
    EXPECT_EQ(reason, quorva::TrimReason(reason));
    EXPECT_NE(reason, quorva::ReasonText(EACCES));
}

}  // namespace
