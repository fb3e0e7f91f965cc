#include "app/HandOffUrl.h"

#include "app/AppState.h"
#include "app/ProductLinks.h"

#include <QFileInfo>
#include <QStringList>
#include <QUrlQuery>

#include <array>
#include <utility>

namespace {

struct Host {
    const char *name;
    HandOffField field;
};
constexpr std::array hosts{Host{"copy-from", HandOffField::source},
                           Host{"copy-to", HandOffField::destination}};

// Lexical: empty and "." steps go, ".." takes the step before it and stays at the root ("/.."
// is "/"), so the path handed on names the folder the way the file system reads it.
QString cleanedAbsolutePath(const QString &path)
{
    QStringList steps;
    for (const QString &step : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (step == QLatin1String("."))
            continue;
        if (step == QLatin1String("..")) {
            if (!steps.isEmpty())
                steps.removeLast();
            continue;
        }
        steps.append(step);
    }
    return QLatin1Char('/') + steps.join(QLatin1Char('/'));
}

} // namespace

HandOffUrl::HandOffUrl(HandOffField field, QUrl folder)
    : m_field(field), m_folder(std::move(folder))
{
}

HandOffUrl::Parsed HandOffUrl::parse(const QString &text)
{
    const QString prefix = productlinks::urlScheme() + QStringLiteral("://");
    if (!text.startsWith(prefix, Qt::CaseSensitive))
        return Refusal::notOurScheme;
    // The authority runs up to the path, the query or the fragment; it must be the bare host.
    qsizetype end = prefix.size();
    while (end < text.size() && !QStringLiteral("/?#").contains(text.at(end)))
        ++end;
    const QStringView authority = QStringView(text).sliced(prefix.size(), end - prefix.size());
    const Host *host = nullptr;
    for (const Host &candidate : hosts)
        if (authority == QLatin1String(candidate.name))
            host = &candidate;
    if (!host)
        return Refusal::unknownHost;

    const QUrl url(text);
    if (!url.isValid() || !url.path().isEmpty())
        return Refusal::unknownHost;
    const QString path = QUrlQuery(url).queryItemValue(QStringLiteral("path"), QUrl::FullyDecoded);
    if (path.isEmpty())
        return Refusal::noPath;
    return forFolder(host->field, path);
}

HandOffUrl::Parsed HandOffUrl::forFolder(HandOffField field, const QString &path)
{
    if (path.isEmpty())
        return Refusal::noPath;
    // Only a path from the file system's root: Qt would take ":/…" as one of its resources.
    if (!path.startsWith(QLatin1Char('/')))
        return Refusal::notAbsolute;
    // Cleaned, not canonical: a symbolic link the user chose stays the folder they named.
    const QString cleaned = cleanedAbsolutePath(path);
    if (!QFileInfo(cleaned).isDir())
        return Refusal::notAFolder;
    return HandOffUrl(field, QUrl::fromLocalFile(cleaned));
}

void HandOffUrl::applyTo(AppState &state) const
{
    if (m_field == HandOffField::source)
        state.setPendingTaskSource(m_folder);
    else
        state.setPendingTaskDestination(m_folder);
    state.setOpenCopyFiles(true);
}
