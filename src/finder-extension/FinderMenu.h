#pragma once

// The "Tarnwick" menu of the file managers and what its items do. One object lives for one run of
// tarnwick-finder: it builds the menu (which the installed menu files are written from) and
// carries out the item chosen, with the selection the file manager passed.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace finder {

// The file manager's view at the moment an item was chosen. Paths are absolute, cleaned of "."
// and ".." steps and of a trailing slash, and kept as the file system's bytes.
struct Selection {
    QList<QByteArray> selectedItems;          // in the file manager's order
    std::optional<QByteArray> targetedFolder; // the folder the menu was opened in
};

class FinderMenu {
public:
    enum class Action {
        copyFromHere,
        copyToHere,
        addToTarnwickView,
        addToTarnwickSocial,
        editInTarnwickSocial
    };

    struct MenuItem {
        bool separator = false;
        QString title;
        Action action = Action::copyFromHere;
        int tag = 0; // the section's index for addToTarnwickSocial
        // For addToTarnwickSocial: sectionsDigest of the list the index counts in.
        QString sections;
    };

    struct Environment {
        std::function<bool(const QString &desktopId)> isInstalled;
        std::function<std::optional<QStringList>()> readOrganiseSections;
        std::function<void(const QString &url)> open;

        // Desktop entries, the family's shared settings file, and `gio open` (or `xdg-open`).
        static Environment live();
    };

    // The word of each action on tarnwick-finder's command line, and back.
    static QString commandWord(Action action);
    static std::optional<Action> actionForWord(const QString &word);

    static QStringList defaultSocialSections();
    // A short fingerprint of a section list (hex digits only), carried by each section item of
    // the installed menus so that a choice made from a list that has changed since is seen.
    static QString sectionsDigest(const QStringList &sections);

    explicit FinderMenu(Environment environment, Selection selection = {});

    const QStringList &socialSections() const { return m_socialSections; }

    // The submenu's items; reads the family's applications and, when Tarnwick Social is there,
    // its sections, every time.
    QList<MenuItem> menu();
    // Takes the shared list when it is there and not empty; otherwise the sections stay.
    void refreshSocialSections();

    // The first selected item when it is a folder, else the folder the menu was opened in.
    std::optional<QByteArray> targetFolder() const;
    // Every selected item, or the folder the menu was opened in when nothing is selected.
    QList<QByteArray> socialItemURLs() const;

    void openMainApp(const QString &host);
    void openViewer();
    void openSocialApp(const QString &host, const std::optional<QString> &section);

    // What a chosen item does; `tag` counts only for addToTarnwickSocial. An item of an installed
    // menu also gives the digest of the list it was built from: when that is not the digest of
    // the sections read now, the index may name another section, and nothing is handed off.
    void perform(Action action, int tag = 0, const std::optional<QString> &sections = std::nullopt);

private:
    Environment m_environment;
    Selection m_selection;
    QStringList m_socialSections;
};

} // namespace finder
