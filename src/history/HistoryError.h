#pragma once

// What went wrong with one history file, with the text a person can read.

#include <QString>

class HistoryError {
public:
    enum class Kind {
        folderNotCreated, // the history folder could not be made
        recordSkipped,    // a record file that could not be read or decoded; left on disk
        manifestUnreadable,
        recordNotEncoded, // a record whose values have no JSON form (a duration that is no number)
        writeFailed,
        deleteFailed,
    };

    HistoryError(Kind kind, QString path, QString reason);

    Kind kind() const { return m_kind; }
    // The file or folder concerned.
    QString path() const { return m_path; }
    // Why, in a few words ("No space left on device", "not a valid transfer record").
    QString reason() const { return m_reason; }
    // The whole sentence for the user.
    QString message() const;

private:
    Kind m_kind;
    QString m_path;
    QString m_reason;
};
