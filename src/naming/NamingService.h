#pragma once

// Shoot-folder naming: a suggested name for the span in which a card's photos were taken, from
// the booking in the photographer's calendar. The sources are tried in a fixed order, the first
// name winning: the photographer's corrections, the confirmed booking pattern, the booking's
// contact details, a language model, and the booking's own title.

#include "metadata/CaptureDates.h"
#include "model/CopyTypes.h"
#include "model/NamingEngine.h"
#include "model/SettingsRecords.h"
#include "naming/BookingNameRules.h"
#include "naming/ClaudeNamingClient.h"
#include "naming/FolderNameFormatter.h"
#include "naming/NamingPrompts.h"

#include <QFuture>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class AppSettings;

// The rule sets are classes of their own; the service gathers them so that every naming
// operation is reached as NamingService::….
class NamingService : public FolderNameFormatter, public BookingNameRules, public NamingPrompts {
public:
    struct Suggestion {
        QString name;
        QString origin;                // where the name came from, e.g. "Calendar"
        std::optional<QString> type;   // spelled as in the shoot-type setting
        QMap<QString, QString> extras; // details for the folder-name template, lower-cased labels

        friend bool operator==(const Suggestion &, const Suggestion &) = default;
    };

    // The bookings around a window (the calendar service widens it itself).
    using EventQuery = std::function<QFuture<QList<ShootEvent>>(
        const FileCopier::CaptureWindow &window, bool useEventKit, const QList<ICSFeed> &feeds)>;
    // The bookings, in order, whose title holds none of the keywords.
    using KeywordFilter = std::function<QList<ShootEvent>(const QList<ShootEvent> &events,
                                                          const QStringList &keywords)>;

    // What a suggestion run reaches beyond its arguments. Empty members take the application's
    // own: the shared settings, the shared calendar service, the public Messages API.
    struct Services {
        AppSettings *settings = nullptr;
        EventQuery events;
        KeywordFilter excludingKeywords;
        ClaudeNamingClient::Connection claude;
    };

    NamingService();
    explicit NamingService(Services services);

    // The suggested name for the capture window, from the chosen booking or else from the
    // calendar; none when naming is off, no booking is in reach or no source gives a name. Reads
    // the settings when called, on the calling thread, which must run an event loop; the future
    // finishes there and is never cancelled or failed.
    QFuture<std::optional<Suggestion>>
    suggest(const FileCopier::CaptureWindow &window,
            const std::optional<ShootEvent> &chosenEvent = std::nullopt) const;

    // The booking that overlaps the window most; a timed booking counts 60 s more.
    static std::optional<ShootEvent> bestEvent(const QList<ShootEvent> &events,
                                               const FileCopier::CaptureWindow &window);
    // The first shoot type named anywhere in the best booking's texts.
    static std::optional<QString> detectShootType(const QList<ShootEvent> &events,
                                                  const FileCopier::CaptureWindow &window,
                                                  const QStringList &shootTypes);
    // A suggestion from a model's reply; the naming fields' values win over the reply's details.
    static Suggestion suggestionFromReply(const QString &reply, const QString &origin,
                                          const QStringList &shootTypes,
                                          const QList<ShootEvent> &events,
                                          const FileCopier::CaptureWindow &window,
                                          const QMap<QString, QString> &fieldExtras);
    // The best booking's title made into a name.
    static std::optional<QString> nameFromEvent(const QList<ShootEvent> &events,
                                                const FileCopier::CaptureWindow &window);

    // The on-device model does not exist on this platform: never a reply.
    QFuture<std::optional<QString>> onDeviceReply(const QString &userPrompt,
                                                  const QString &systemPrompt) const;
    QFuture<std::optional<QString>> claudeReply(const QString &userPrompt,
                                                const QString &systemPrompt) const;
    static std::optional<QString> claudeAPIKey();

private:
    struct Run;
    QFuture<std::optional<Suggestion>> suggestFromCandidates(std::shared_ptr<Run> run) const;
    QFuture<std::optional<Suggestion>> askModels(std::shared_ptr<Run> run) const;

    Services m_services;
    std::shared_ptr<ClaudeNamingClient> m_claude;
};
