/*
 * Builds the item list for the file-manager menu and carries out the item that was chosen. Which
 * items appear depends on the injected Environment: the view item needs its application to be
 * installed, and the section items need theirs. Each section item carries its index in the section
 * list (`tag`) and a digest of that list. To act on an item, the code picks a path from the
 * Selection, builds a hand-off URL from it and passes the URL to Environment::open. perform checks
 * section items against m_socialSections as last read, so menu() or refreshSocialSections() must
 * run first; otherwise the check uses the default list.
 */
#include "finder-extension/FinderMenu.h"

#include "finder-extension/Family.h"
#include "finder-extension/HandOffUrls.h"

#include <QCryptographicHash>
#include <QProcess>
#include <QStandardPaths>

#include <array>
#include <sys/stat.h>
#include <utility>

namespace finder {

namespace {

struct ActionWord {
    FinderMenu::Action action;
    const char *word;
};
// Both commandWord and actionForWord look words up in this table. An action missing from it gives
// an empty word, and an unknown word gives no action.
constexpr std::array actionWords{
    ActionWord{FinderMenu::Action::copyFromHere, "copy-from"},
    ActionWord{FinderMenu::Action::copyToHere, "copy-to"},
    ActionWord{FinderMenu::Action::addToTarnwickView, "add-to-view"},
    ActionWord{FinderMenu::Action::addToTarnwickSocial, "add-to-social"},
    ActionWord{FinderMenu::Action::editInTarnwickSocial, "edit-in-social"},
};

bool isDirectory(const QByteArray &path)
{
    struct stat status {};
    // stat follows symbolic links, so a link to a folder counts as a folder. A path that cannot be
    // stat'ed counts as not a folder.
    return ::stat(path.constData(), &status) == 0 && S_ISDIR(status.st_mode);
}

FinderMenu::MenuItem item(const QString &title, FinderMenu::Action action, int tag = 0,
                          const QString &sections = {})
{
    return FinderMenu::MenuItem{false, title, action, tag, sections};
}

FinderMenu::MenuItem separator()
{
    // The action here is filler. Code that reads items must test `separator` before it uses the
    // action.
    return FinderMenu::MenuItem{true, QString(), FinderMenu::Action::copyFromHere, 0, {}};
}

} // namespace

FinderMenu::Environment FinderMenu::Environment::live()
{
    Environment live;
    live.isInstalled = &finder::isApplicationInstalled;
    live.readOrganiseSections = [] { return finder::readOrganiseSections(sharedSettingsPath()); };
    // Uses gio when it is on PATH and xdg-open otherwise. startDetached gives no exit status, so a
    // failed open goes unnoticed.
    live.open = [](const QString &url) {
        // Not waited for: what the receiving application does is its own business.
        if (!QStandardPaths::findExecutable(QStringLiteral("gio")).isEmpty())
            QProcess::startDetached(QStringLiteral("gio"), {QStringLiteral("open"), url});
        else
            QProcess::startDetached(QStringLiteral("xdg-open"), {url});
    };
    return live;
}

QString FinderMenu::commandWord(Action action)
{
    for (const ActionWord &entry : actionWords)
        if (entry.action == action)
            return QLatin1String(entry.word);
    return {};
}

std::optional<FinderMenu::Action> FinderMenu::actionForWord(const QString &word)
{
    for (const ActionWord &entry : actionWords)
        if (word == QLatin1String(entry.word))
            return entry.action;
    return std::nullopt;
}

QStringList FinderMenu::defaultSocialSections()
{
    return {QStringLiteral("Social Media"), QStringLiteral("Competition"), QStringLiteral("Blog"),
            QStringLiteral("Misc")};
}

// Prefixing each section with its byte length keeps lists apart. For example, ["ab","c"] hashes
// "2:ab1:c" but ["a","bc"] hashes "1:a2:bc". Only the first 16 hex digits of the SHA-256 result
// are kept.
QString FinderMenu::sectionsDigest(const QStringList &sections)
{
    // Each section with its length first, so no two lists read alike.
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const QString &section : sections) {
        const QByteArray bytes = section.toUtf8();
        hash.addData(QByteArray::number(bytes.size()) + ':' + bytes);
    }
    return QString::fromLatin1(hash.result().toHex().left(16));
}

FinderMenu::FinderMenu(Environment environment, Selection selection)
    : m_environment(std::move(environment)), m_selection(std::move(selection)),
      m_socialSections(defaultSocialSections())
{
}

QList<FinderMenu::MenuItem> FinderMenu::menu()
{
    QList<MenuItem> items{item(QStringLiteral("Copy from here"), Action::copyFromHere),
                          item(QStringLiteral("Copy to here"), Action::copyToHere)};
    if (m_environment.isInstalled(viewDesktopId()))
        items << separator()
              << item(QStringLiteral("Add to Tarnwick View"), Action::addToTarnwickView);
    if (m_environment.isInstalled(socialDesktopId())) {
        items << separator();
        // The sections are re-read before the digest is taken, so every item's tag and digest
        // describe the same list.
        refreshSocialSections();
        const QString digest = sectionsDigest(m_socialSections);
        for (int i = 0; i < m_socialSections.size(); ++i)
            items << item(QStringLiteral("Add to Organise: ") + m_socialSections.at(i),
                          Action::addToTarnwickSocial, i, digest);
        items << item(QStringLiteral("Edit in Tarnwick Social"), Action::editInTarnwickSocial);
    }
    return items;
}

void FinderMenu::refreshSocialSections()
{
    const std::optional<QStringList> shared = m_environment.readOrganiseSections();
    // When the shared list is absent or empty, the previous sections stay. Those are the defaults
    // until a read succeeds.
    if (shared && !shared->isEmpty())
        m_socialSections = *shared;
}

std::optional<QByteArray> FinderMenu::targetFolder() const
{
    // Only the first selected item is tested. If it is a file, the targeted folder is used even
    // when later selected items are folders.
    if (!m_selection.selectedItems.isEmpty() && isDirectory(m_selection.selectedItems.first()))
        return m_selection.selectedItems.first();
    return m_selection.targetedFolder;
}

QList<QByteArray> FinderMenu::socialItemURLs() const
{
    if (!m_selection.selectedItems.isEmpty())
        return m_selection.selectedItems;
    if (m_selection.targetedFolder)
        return {*m_selection.targetedFolder};
    return {};
}

void FinderMenu::openMainApp(const QString &host)
{
    const std::optional<QByteArray> target = targetFolder();
    // Nothing opens when there is no folder. Nothing opens either when mainAppUrl gives no URL,
    // for example for a path that is not UTF-8.
    if (!target)
        return;
    if (const std::optional<QString> url = mainAppUrl(host, *target))
        m_environment.open(*url);
}

void FinderMenu::openViewer()
{
    const std::optional<QByteArray> target = targetFolder();
    if (!target)
        return;
    if (const std::optional<QString> url = viewerUrl(*target))
        m_environment.open(*url);
}

void FinderMenu::openSocialApp(const QString &host, const std::optional<QString> &section)
{
    const QList<QByteArray> items = socialItemURLs();
    if (items.isEmpty())
        return;
    if (const std::optional<QString> url = socialUrl(host, section, items))
        m_environment.open(*url);
}

void FinderMenu::perform(Action action, int tag, const std::optional<QString> &sections)
{
    switch (action) {
    case Action::copyFromHere:
        openMainApp(QStringLiteral("copy-from"));
        break;
    case Action::copyToHere:
        openMainApp(QStringLiteral("copy-to"));
        break;
    case Action::addToTarnwickView:
        openViewer();
        break;
    case Action::addToTarnwickSocial:
        // Suppose the menu was written for [A, B, C] and B was removed since. The item with tag 2
        // then carries the old digest, and nothing happens. Without a digest, the index is used
        // unchecked.
        if (sections && *sections != sectionsDigest(m_socialSections))
            break; // chosen from a menu of another list: its index may name another section
        // A negative or out-of-range tag does nothing.
        if (tag >= 0 && tag < m_socialSections.size())
            openSocialApp(QStringLiteral("add"), m_socialSections.at(tag));
        break;
    case Action::editInTarnwickSocial:
        openSocialApp(QStringLiteral("edit"), std::nullopt);
        break;
    }
}

} // namespace finder
