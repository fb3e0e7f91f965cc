#pragma once

// Names and details read out of one calendar booking without a language model: its title and
// notes cut into segments, custom naming details, the client's name from contact details and a
// shoot type in brackets. Stored patterns and naming fields point at segment positions, so the
// cutting rules must never change.

#include "model/CopyTypes.h"
#include "model/SettingsRecords.h"

#include <QString>
#include <QStringList>

#include <optional>

class BookingNameRules {
public:
    // The title cut at ",:;()[]{}/\|-–—", pieces trimmed of spaces and tabs, one-character
    // pieces dropped.
    static QStringList titleParts(const QString &title);
    // The notes cut into lines and at ",()[]{}/\" (colons and dashes do not cut), pieces trimmed
    // of spaces, tabs, dashes, colons, middle dots and bars, one-character pieces dropped.
    static QStringList notesParts(const std::optional<QString> &notes);
    // The value of a custom naming detail in the booking, found by the kind of its example.
    static std::optional<QString> fieldValue(const NamingField &field, const ShootEvent &event);
    // The part without booking words, shoot types and a possessive ending, cleaned; may be empty.
    static QString cleanNamePart(const QString &part, const QStringList &shootTypes);
    // The client's name from a notes line such as "Client: Jane Doe (jane@example.com)".
    static std::optional<QString> contactName(const std::optional<QString> &notes);
    // The shoot type in brackets at the end of a title, as in "Jones (Family Portrait)".
    static std::optional<QString> bracketedShootType(const QString &title);
};

// At least 7 numeric characters, making up more than half of the text.
bool looksLikePhoneNumber(const QString &text);
// Each all-lower or all-upper word capitalised; mixed-case words kept; single spaces between.
QString titleCaseName(const QString &name);
