#include "naming/NamingService.h"
#include "platform/DefaultsStore.h"

#include <QDateTime>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

const QDateTime march15 = QDateTime(QDate(2024, 3, 15), QTime(10, 0));

struct FormatCase {
    const char *why;
    QString folderTemplate;
    QString name;
    std::optional<QString> type;
    QMap<QString, QString> extras;
    QString expected;
};

} // namespace

TEST(FolderNameFormatter, FillsTheTemplateWithCleanedValues)
{
    const FormatCase cases[] = {
        {"apostrophe and ampersand go, the date keeps its hyphens",
         "{date} {name}",
         "O'Brien & Sons",
         std::nullopt,
         {},
         "2024-03-15 OBrien Sons"},
        {"empty values collapse the separators and the edge trim removes them",
         "{date} - {name} - {type}",
         "",
         std::nullopt,
         {},
         "2024-03-15"},
        {"hyphen is an excluded character, a single en dash stays",
         "{name} \u2013 {type}",
         "Smith-Jones",
         "Wedding",
         {},
         "SmithJones \u2013 Wedding"},
        {"a slash becomes a hyphen only in the final clean",
         "{name}",
         "Smith/Jones",
         std::nullopt,
         {},
         "Smith-Jones"},
        {"extras match whatever the letter case",
         "{name} {Client}",
         "Smith",
         std::nullopt,
         {{"client", "Acme"}},
         "Smith Acme"},
        {"the fixed tokens match letter case exactly",
         "{NAME}",
         "Smith",
         std::nullopt,
         {},
         "{NAME}"},
        {"a token without a value stays",
         "{name} {venue}",
         "Smith",
         std::nullopt,
         {},
         "Smith {venue}"},
        {"an empty template gives the date", "", "Smith", std::nullopt, {}, "2024-03-15"},
        {"tokens that clean to nothing give the date",
         "{name}{type}",
         "'&",
         std::nullopt,
         {},
         "2024-03-15"},
        {"only full stops pass the edge trim and then vanish",
         "...",
         "Smith",
         std::nullopt,
         {},
         ""},
        {"separator runs of mixed dashes, dots and bars become one",
         "{name} -\u2014 \u00B7| {type}",
         "Smith",
         "Wedding",
         {},
         "Smith - Wedding"},
        {"a hostile value cannot climb out of the folder",
         "{name}",
         "../../etc/passwd",
         std::nullopt,
         {},
         "-..-etc-passwd"},
        {"control characters and line breaks of a value go",
         "{name}",
         "Smith\r\n\tJones\u0007",
         std::nullopt,
         {},
         "Smith Jones"},
    };
    for (const FormatCase &c : cases)
        EXPECT_EQ(NamingService::formatFolderName(c.folderTemplate, c.name, march15, c.type,
                                                  c.extras, NameExclusions{}),
                  c.expected)
            << c.why;
}

TEST(FolderNameFormatter, ReadsExclusionsFromTheStoredKeys)
{
    MemoryDefaultsStore store;
    EXPECT_EQ(NameExclusions::fromDefaults(store).characters, QStringLiteral("'&-"));
    EXPECT_TRUE(NameExclusions::fromDefaults(store).words.isEmpty());

    store.setString(QStringLiteral("excludedNameWords"), QStringLiteral("Family, Shoot,,JB"));
    store.setString(QStringLiteral("excludedNameCharacters"), QString());
    const NameExclusions exclusions = NameExclusions::fromDefaults(store);
    EXPECT_EQ(exclusions.words, (QStringList{QStringLiteral("Family"), QStringLiteral("Shoot"),
                                             QStringLiteral("JB")}));
    // A stored empty text removes no character, but white space still closes.
    EXPECT_EQ(NamingService::formatFolderName(QStringLiteral("{name}"),
                                              QStringLiteral("O'Brien  &  Smith-Jones family"),
                                              march15, std::nullopt, {}, exclusions),
              QStringLiteral("O'Brien & Smith-Jones"));
}

TEST(FolderNameFormatter, RemovesExcludedWordsWithinAsciiWordFences)
{
    const QStringList words{QStringLiteral("Family"), QStringLiteral("Shoot")};
    const struct {
        QString text;
        QString expected;
    } cases[] = {
        {"The Smith family shoot", "The Smith  "},
        {"Shooting Shoot2", "Shooting Shoot2"},
        {"Caf\u00E9-shoot", "Caf\u00E9-"},
        {"FAMILY(shoot)", "()"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(NamingService::removeExcludedWords(c.text, words), c.expected)
            << c.text.toStdString();
    // Only ASCII letters and digits fence a word: the precomposed é stays.
    EXPECT_EQ(
        NamingService::removeExcludedWords(QStringLiteral("Caf\u00E9"), {QStringLiteral("Caf")}),
        QStringLiteral("\u00E9"));
    // A word is matched literally, never as a pattern.
    EXPECT_EQ(
        NamingService::removeExcludedWords(QStringLiteral("a.b axb"), {QStringLiteral("a.b")}),
        QStringLiteral(" axb"));
}

TEST(FolderNameFormatter, CleanedNamesFitTheFileNameLimitInBytes)
{
    // One character of 9 bytes: a letter carrying four combining accents. 80 of them would
    // make 720 bytes; 28 fit in 255.
    const QString heavy = QStringLiteral("a\u0301\u0301\u0301\u0301");
    const QString cleaned = NamingService::cleanFolderName(heavy.repeated(80));
    EXPECT_EQ(cleaned, heavy.repeated(28));
    EXPECT_LE(cleaned.toUtf8().size(), 255);
    const QString accented = QStringLiteral("\u00E9").repeated(80); // 160 bytes stay whole
    EXPECT_EQ(NamingService::cleanFolderName(accented), accented);
}
