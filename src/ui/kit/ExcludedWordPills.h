#pragma once

// Edits the words kept out of suggested folder names (`excludedNameWords`, words joined by single
// spaces): one removable pill per word, then a small field whose text is committed with Return or
// a trailing space, trimmed, and added unless the list holds it already in any case. Every change
// is written to the settings at once; the row follows the settings when something else changes them.

#include "ui/kit/ExcludedPills.h"

#include <optional>

class ExcludedWordPills : public ExcludedPills {
    Q_OBJECT
    Q_PROPERTY(QString newWord READ newWord WRITE setNewWord NOTIFY newWordChanged)

public:
    explicit ExcludedWordPills(AppSettings &settings, QWidget *parent = nullptr);

    QString newWord() const;
    void setNewWord(const QString &text);

    // The stored words: split at every space, empty pieces dropped.
    static QStringList words(const QString &stored);
    // The stored value after committing `typed`, or none when nothing is added (empty after
    // trimming, or equal to a stored word ignoring case).
    static std::optional<QString> committing(const QString &stored, const QString &typed);
    // The stored value without the words equal to `word` (exact comparison).
    static QString removing(const QString &stored, const QString &word);

Q_SIGNALS:
    void newWordChanged(const QString &text);

protected:
    QStringList entries(const QString &stored) const override;
    QString without(const QString &stored, const QString &entry) const override;
    RemovablePill *pill(const QString &entry) override;

private:
    void commit();
};
