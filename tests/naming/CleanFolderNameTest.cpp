#include "naming/NamingService.h"

#include <QString>

#include <gtest/gtest.h>

namespace {

struct Case {
    const char *why;
    QString input;
    QString expected;
};

QString repeated(const QString &piece, int times)
{
    QString s;
    for (int i = 0; i < times; ++i)
        s += piece;
    return s;
}

} // namespace

TEST(CleanFolderName, MakesTextSafeAsOneFolderName)
{
    const QString e = QStringLiteral("e\u0301"); // one character made of two code points
    const Case cases[] = {
        {"trims spaces and line breaks at both ends", QStringLiteral(" \n Wedding \r\n "),
         QStringLiteral("Wedding")},
        {"inner line feeds become spaces", QStringLiteral("Smith\nJones"),
         QStringLiteral("Smith Jones")},
        {"tabs and carriage returns vanish", QStringLiteral("Smith\tJones\r\nDay"),
         QStringLiteral("SmithJones Day")},
        {"slash and colon become hyphens", QStringLiteral("Client: Acme / Day 2"),
         QStringLiteral("Client- Acme - Day 2")},
        {"double quotes anywhere are dropped", QStringLiteral("\"The \"Big\" Day\""),
         QStringLiteral("The Big Day")},
        {"leading full stops go", QStringLiteral("...hidden"), QStringLiteral("hidden")},
        {"inner and trailing full stops stay", QStringLiteral("a.b."), QStringLiteral("a.b.")},
        {"only full stops gives empty", QStringLiteral("...."), QString()},
        {"empty stays empty", QString(), QString()},
        {"format characters such as zero-width space go", QStringLiteral("A\u200BB"),
         QStringLiteral("AB")},
        {"format characters beyond the basic plane go", QStringLiteral("A\U000E0001B"),
         QStringLiteral("AB")},
        {"a dot left after removing a quote still counts as leading", QStringLiteral("\".x"),
         QStringLiteral("x")},
        {"spaces uncovered by removing dots are trimmed", QStringLiteral(". x"),
         QStringLiteral("x")},
        {"a line break uncovered by removing dots stays", QStringLiteral(".\u2028x"),
         QStringLiteral("\u2028x")},
        {"a dot carrying a combining mark is not a full stop", QStringLiteral(".\u0301x"),
         QStringLiteral(".\u0301x")},
        {"non-ASCII letters stay", QStringLiteral("Müller – Café"),
         QStringLiteral("Müller – Café")},
        {"100 characters are cut to 80", repeated(QStringLiteral("a"), 100),
         repeated(QStringLiteral("a"), 80)},
        {"80 characters stay whole", repeated(QStringLiteral("b"), 80),
         repeated(QStringLiteral("b"), 80)},
        {"spaces at the cut end are trimmed",
         repeated(QStringLiteral("a"), 78) + QStringLiteral("   zzz"),
         repeated(QStringLiteral("a"), 78)},
        {"characters are counted as the user sees them", repeated(e, 81), repeated(e, 80)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(NamingService::cleanFolderName(c.input), c.expected) << c.why;
}
