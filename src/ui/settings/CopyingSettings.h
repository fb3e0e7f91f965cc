#pragma once

// The "Copying" pane of a card-copy preset: copy speed, verification, folder structure, type
// subfolders, what a card insertion starts, and the additional destinations with their file kinds.

#include <QStringList>
#include <QWidget>

class AppSettings;
class QLabel;

class CopyingSettings : public QWidget {
    Q_OBJECT

public:
    explicit CopyingSettings(AppSettings &settings, QWidget *parent = nullptr);

    // The caption under the subfolder names.
    static QString subfolderCaption(const QString &jpegName, const QString &rawName);

    // Whether `path` is already one of a card copy's folders: the main destination or a mirror.
    // Folders are compared as the file system knows them, so a second name of one folder (a link,
    // a bind mount, a trailing "/") counts as that folder.
    static bool isDestinationAlready(const AppSettings &settings, const QString &path);
    // Appends `path` to the additional destinations unless it is already one of the copy's
    // folders (isDestinationAlready): a run would write every file twice to one place. The
    // wizard and the New Copy Task sheet add their mirrors through it too. Whether it was added.
    static bool addMirror(AppSettings &settings, const QString &path);
    // Stores the kinds of file a mirror takes. An empty list is never stored: it removes the
    // mirror's entry, and no entry means every kind.
    static void setMirrorKinds(AppSettings &settings, const QString &path, const QStringList &kinds);

    // "Add destination…" and a row's remove button.
    void addDestination();
    void removeDestination(int index);

private:
    QWidget *copyingSection();
    QWidget *subfolderSection();
    QWidget *cardsSection();
    QWidget *destinationsSection();
    void rebuildDestinations();
    void refresh();

    AppSettings &m_settings;
    QWidget *m_stepperRow = nullptr;
    QWidget *m_subfolderFields = nullptr;
    QLabel *m_caption = nullptr;
    QWidget *m_autoStart = nullptr;
    QWidget *m_destinations = nullptr;
};
