#pragma once

// What a language model is told about a shoot and how its answer is read. The reply format is
// "name || type || label=value || …"; the type and the details are optional.

#include "metadata/CaptureDates.h"
#include "model/CopyTypes.h"
#include "model/SettingsRecords.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

class NamingPrompts {
public:
    // A model's reply, read.
    struct ParsedReply {
        QString name;
        std::optional<QString> type;   // spelled as in the shoot-type list
        QMap<QString, QString> extras; // keyed by lower-cased label

        friend bool operator==(const ParsedReply &, const ParsedReply &) = default;
    };

    // The capture window and the first 12 candidate bookings, one line each.
    static QString userPrompt(const QList<ShootEvent> &events,
                              const FileCopier::CaptureWindow &window);
    // The instructions, with the studio's shoot types, details, conventions, excluded words
    // ("excludedNameWords" of the settings store) and the last 12 corrections.
    static QString systemPrompt(const QStringList &shootTypes, const QString &namingRules,
                                const QList<NamingExample> &namingExamples,
                                const QList<NamingField> &namingFields);
    static QString systemPrompt(const QStringList &shootTypes, const QString &namingRules,
                                const QList<NamingExample> &namingExamples,
                                const QList<NamingField> &namingFields,
                                const QString &excludedNameWords);
    static ParsedReply parseReply(const QString &reply, const QStringList &shootTypes);

    // The reply, unchanged, when its name part is not empty once cleaned; none otherwise. A
    // model's answer counts as a reply only after this check.
    static std::optional<QString> checkedReply(const QString &reply);
};
