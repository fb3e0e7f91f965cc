/*
 * Checks the text helpers. UUIDs are written in upper case without braces, and they are parsed
 * back only in that bare form. The two trim functions differ in whether line breaks count as
 * whitespace. Bytes become lower-case hex digits in their original order.
 */
#include "platform/Text.h"

#include <gtest/gtest.h>

TEST(Text, UuidTextIsUpperCaseWithoutBraces)
{
    const QUuid uuid = QUuid::fromString(QStringLiteral("{0f8fad5b-d9cb-469f-a165-70867728950e}"));
    EXPECT_EQ(text::uuidText(uuid), QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E"));
    EXPECT_EQ(text::parseUuid(QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e")), uuid);
    // parseUuid rejects the braced form, even though QUuid::fromString accepted that same form
    // above.
    EXPECT_EQ(text::parseUuid(QStringLiteral("{0f8fad5b-d9cb-469f-a165-70867728950e}")), std::nullopt);
    EXPECT_EQ(text::parseUuid(QStringLiteral("not a uuid")), std::nullopt);
}

TEST(Text, TrimRules)
{
    struct Case {
        QString in, horizontal, all;
    };
    // Each case gives an input, what trimWhitespace leaves, and what trimWhitespaceAndNewlines
    // leaves. Tabs and Unicode spaces (no-break, em, ideographic) go in both. Only the second
    // strips \n, \r\n and U+2028.
    const Case cases[] = {
        {QStringLiteral(" \t a b \t "), QStringLiteral("a b"), QStringLiteral("a b")},
        {QStringLiteral("\n a \n"), QStringLiteral("\n a \n"), QStringLiteral("a")},
        {QStringLiteral("\u00a0\u2003x\u3000"), QStringLiteral("x"), QStringLiteral("x")},
        {QStringLiteral("\u2028x\r\n"), QStringLiteral("\u2028x\r\n"), QStringLiteral("x")},
        {QString(), QString(), QString()},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(text::trimWhitespace(c.in), c.horizontal) << c.in.toStdString();
        EXPECT_EQ(text::trimWhitespaceAndNewlines(c.in), c.all) << c.in.toStdString();
    }
}

TEST(Text, HexBytesAreLowerCaseInOrder)
{
    EXPECT_EQ(text::hexByteString(QByteArray::fromHex("00ff10ab")), QStringLiteral("00ff10ab"));
}
