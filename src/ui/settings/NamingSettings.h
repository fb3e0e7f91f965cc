#pragma once

// The "Naming" pane of a card-copy preset: excluded characters, the AI engine, the folder name
// template, the confirmed booking pattern, the naming fields and the shoot types.

#include <QList>
#include <QWidget>

class AppSettings;
class AccentButtonStyle;
class InfoDot;
class QLineEdit;
struct NamingField;

class NamingSettings : public QWidget {
    Q_OBJECT

public:
    explicit NamingSettings(AppSettings &settings, QWidget *parent = nullptr);

    // The help of the "Folder naming" header, with the custom tokens of the naming fields.
    static QString tokenHelp(const QList<NamingField> &fields);
    // ", {venue} / {second name} = your custom details", or empty without fields.
    static QString namingFieldTokenHelp(const QList<NamingField> &fields);

    // Adds the typed shoot type, trimmed, unless it is blank or already listed in any letter
    // case: false when nothing changed. The wizard adds its shoot types through it too.
    static bool addTypedShootType(AppSettings &settings, const QString &typed);

    void addShootType();

private:
    QWidget *excludedSection();
    QWidget *folderSection();
    QWidget *typesSection();
    void rebuildFields();
    void rebuildTypes();
    void refresh();

    AppSettings &m_settings;
    InfoDot *m_tokenHelp = nullptr;
    QWidget *m_confirmedRow = nullptr;
    QWidget *m_fields = nullptr;
    QWidget *m_types = nullptr;
    QLineEdit *m_newShootType = nullptr;
    AccentButtonStyle *m_addType = nullptr;
};
