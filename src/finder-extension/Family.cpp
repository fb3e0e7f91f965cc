/*
 * Answers the menus' two questions about sibling applications: whether a desktop entry is
 * installed and visible, found through the standard applications locations, and which organise
 * sections the shared settings file lists. Both fail closed: an unreadable entry counts as hidden,
 * and any flaw in the settings file or in one section yields no list at all rather than a partial
 * one.
 */
#include "finder-extension/Family.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

#include <algorithm>

namespace finder {

namespace {

// Hidden is read from the [Desktop Entry] group only; an action group does not hide the entry.
bool isHidden(const QString &path)
{
    QFile file(path);
    // An entry that cannot be read counts as hidden, so the application is reported as not
    // installed.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return true;
    bool inMainGroup = false;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        if (line.startsWith('[')) {
            inMainGroup = line == "[Desktop Entry]";
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        // The first Hidden key in the group decides, and only the exact value "true" hides; "True"
        // or "1" do not.
        if (inMainGroup && equals > 0 && line.left(equals).trimmed() == "Hidden")
            return line.mid(equals + 1).trimmed() == "true";
    }
    return false;
}

// Anything that could end a line or hide text in a menu file or a file name.
bool isAcceptableSection(const QString &section)
{
    // The limit counts UTF-8 bytes, not characters: 100 two-byte letters make 200 bytes and still
    // pass.
    if (section.toUtf8().size() > maxSectionBytes)
        return false;
    for (const char32_t codePoint : section.toUcs4()) {
        switch (QChar::category(codePoint)) {
        case QChar::Other_Control:
        case QChar::Other_Surrogate:
        case QChar::Separator_Line:
        case QChar::Separator_Paragraph:
            return false;
        default:
            break;
        }
    }
    return true;
}

} // namespace

bool isApplicationInstalled(const QString &desktopId)
{
    // An id with a slash would name a path below or outside the applications folders, so it is
    // refused.
    if (desktopId.isEmpty() || desktopId.contains(QLatin1Char('/')))
        return false;
    const QString path = QStandardPaths::locate(QStandardPaths::ApplicationsLocation,
                                                desktopId + QStringLiteral(".desktop"));
    return !path.isEmpty() && !isHidden(path);
}

QString sharedSettingsPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/TarnwickFamily/defaults.json");
}

std::optional<QStringList> readOrganiseSections(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // One byte past the limit tells an oversized file from one exactly at it.
    const QByteArray bytes = file.read(maxSharedSettingsBytes + 1);
    if (bytes.size() > maxSharedSettingsBytes)
        return std::nullopt;

    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject root = document.object();
    // toInteger(-1) turns a missing or non-integer version into -1, so only the integer 1 is
    // accepted.
    if (root.value(QStringLiteral("version")).toInteger(-1) != 1)
        return std::nullopt;
    const QJsonObject entry = root.value(QStringLiteral("values"))
                                  .toObject()
                                  .value(QStringLiteral("organiseSections"))
                                  .toObject();
    // A missing values or organiseSections object becomes an empty object, which fails this type
    // check.
    if (entry.value(QStringLiteral("type")).toString() != QStringLiteral("stringList") ||
        !entry.value(QStringLiteral("value")).isArray())
        return std::nullopt;
    const QJsonArray array = entry.value(QStringLiteral("value")).toArray();
    if (array.isEmpty() || array.size() > maxOrganiseSections)
        return std::nullopt;

    QStringList sections;
    for (const QJsonValue &value : array) {
        if (!value.isString() || !isAcceptableSection(value.toString()))
            return std::nullopt;
        sections << value.toString();
    }
    return sections;
}

} // namespace finder
