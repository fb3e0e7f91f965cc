#pragma once

// The file-kind menu: a compact button that edits a list of file kinds ("raw", "jpg", "video";
// empty meaning all types). Its label is "All types" or the kinds' names joined by " + "; its
// menu toggles each kind and offers "All types", which empties the list.

#include <QStringList>
#include <QToolButton>

class FileKindMenu : public QToolButton {
    Q_OBJECT
    Q_PROPERTY(QStringList kinds READ kinds WRITE setKinds NOTIFY kindsChanged)

public:
    explicit FileKindMenu(const QStringList &kinds, QWidget *parent = nullptr);

    QStringList kinds() const { return m_kinds; }
    // Shows the list without telling anyone (the settings changed elsewhere).
    void setKinds(const QStringList &kinds);
    // Whose kinds these are ("the main destination", a mirror's path), in the name a screen
    // reader reads: "File kinds for the main destination: All types". Several menus stand in one
    // list, and their labels alone read alike.
    void setSubject(const QString &subject);

    // "RAW", "JPG", or "Video" for any other text.
    static QString displayName(const QString &kind);
    // "All types" for an empty list, otherwise the display names joined by " + ".
    static QString label(const QStringList &kinds);
    // The list with every entry of `kind` removed when it holds it, else with `kind` appended.
    static QStringList toggling(const QStringList &kinds, const QString &kind);

    // What the menu's entries do, for keyboard users and tests.
    void chooseKind(const QString &kind);
    void chooseAllTypes();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

Q_SIGNALS:
    // The user chose a new list.
    void kindsChanged(const QStringList &kinds);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void rebuildMenu();
    void rename();
    QStringList m_kinds;
    QString m_subject;
};
