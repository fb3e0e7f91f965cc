#pragma once

// Edits the characters kept out of suggested folder names (`excludedNameCharacters`): one
// removable pill per character, then a small field where every character typed or pasted is
// added at once (each only once; case matters). Every change is written to the settings at once,
// and the row follows the settings when something else changes them.

#include "ui/kit/ExcludedPills.h"

class ExcludedCharacterPills : public ExcludedPills {
    Q_OBJECT
    Q_PROPERTY(QString newCharacter READ newCharacter WRITE setNewCharacter NOTIFY newCharacterChanged)

public:
    explicit ExcludedCharacterPills(AppSettings &settings, QWidget *parent = nullptr);

    QString newCharacter() const;
    void setNewCharacter(const QString &text);

    // The stored value after typing `typed`: each character not yet in it appended, in order.
    static QString adding(const QString &stored, const QString &typed);
    // The stored value without any occurrence of `character`.
    static QString removing(const QString &stored, const QString &character);
    // What a pill shows for a character: a space as "␣".
    static QString shown(const QString &character);

Q_SIGNALS:
    void newCharacterChanged(const QString &text);

protected:
    QStringList entries(const QString &stored) const override;
    QString without(const QString &stored, const QString &entry) const override;
    RemovablePill *pill(const QString &entry) override;

private:
    void take(const QString &typed);
};
