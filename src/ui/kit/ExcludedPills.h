#pragma once

// What the excluded-character and excluded-word editors share: a row of removable pills kept in
// step with one text setting, then a small centred field for the next entry. Each editor says how
// the setting splits into entries, how an entry is removed and what its pill looks like.

#include "model/SettingsKeys.h"

#include <QStringList>
#include <QWidget>

class AppSettings;
class QHBoxLayout;
class QLineEdit;
class RemovablePill;

class ExcludedPills : public QWidget {
    Q_OBJECT

public:
    QLineEdit *field() const { return m_field; }

protected:
    // `hint` is the field's tooltip and accessible name. The editor calls rebuild() once built.
    ExcludedPills(AppSettings &settings, Setting<QString> setting, const QString &fieldName,
                  const QString &placeholder, const QString &hint, int fieldWidth,
                  QWidget *parent);

    virtual QStringList entries(const QString &stored) const = 0;
    virtual QString without(const QString &stored, const QString &entry) const = 0;
    virtual RemovablePill *pill(const QString &entry) = 0;

    // Replaces the pills with one per stored entry.
    void rebuild();

    AppSettings &m_settings;
    const Setting<QString> m_setting;
    QHBoxLayout *m_pills;
    QLineEdit *m_field;
};
