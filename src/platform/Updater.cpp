/*
 * Checks an https appcast feed for a newer version and reports the outcome through checkFinished.
 * checkForUpdates sets m_checking and keeps the reply in m_reply, so no second check starts until
 * finish has run. finish turns network errors into failures and otherwise hands the bytes to
 * readFeed. readFeed parses the RSS items with a stream reader, picks the highest version with
 * compareVersions, compares it with the running version and accepts only an https page for the
 * update. The two static functions use no network and can be called on their own.
 */
#include "platform/Updater.h"

#include "platform/Text.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QXmlStreamReader>

#include <optional>

namespace {

// Sparkle's elements and attributes are matched by this namespace URI, not by prefix, so any
// prefix the feed declares works.
const QString sparkleNamespace =
    QStringLiteral("http://www.andymatuschak.org/xml-namespaces/sparkle");

// What one <item> of the feed says about its version. Only the item's direct children count:
// Sparkle nests delta enclosures deeper, and those are not versions of their own.
struct FeedItem {
    QString version;
    QString shortVersion;
    QString link;
    QString enclosureURL;

    // The short version is only what the user sees; ordering uses version.
    QString shownVersion() const { return shortVersion.isEmpty() ? version : shortVersion; }
};

QString trimmed(const QString &value)
{
    return text::trimWhitespaceAndNewlines(value);
}

bool isSparkle(const QXmlStreamReader &xml, QLatin1StringView name)
{
    return xml.namespaceUri() == sparkleNamespace && xml.name() == name;
}

bool isPlain(const QXmlStreamReader &xml, QLatin1StringView name)
{
    return xml.namespaceUri().isEmpty() && xml.name() == name;
}

// Called at each direct child's start element. Every branch consumes the child through its end
// tag, by readElementText or skipCurrentElement, so readItem's next readNextStartElement stays at
// item level. Skipping unknown children whole is what keeps nested elements from being read as the
// item's own.
void readItemChild(QXmlStreamReader &xml, FeedItem &item)
{
    if (isSparkle(xml, QLatin1StringView("version"))) {
        item.version = trimmed(xml.readElementText());
    } else if (isSparkle(xml, QLatin1StringView("shortVersionString"))) {
        item.shortVersion = trimmed(xml.readElementText());
    } else if (isPlain(xml, QLatin1StringView("link"))) {
        item.link = trimmed(xml.readElementText());
    } else if (isPlain(xml, QLatin1StringView("enclosure"))) {
        const QXmlStreamAttributes attributes = xml.attributes();
        item.enclosureURL = trimmed(attributes.value(QStringLiteral("url")).toString());
        // The element forms win over the enclosure's attributes when both are given.
        if (item.version.isEmpty())
            item.version =
                trimmed(attributes.value(sparkleNamespace, QStringLiteral("version")).toString());
        if (item.shortVersion.isEmpty())
            item.shortVersion =
                trimmed(attributes.value(sparkleNamespace, QStringLiteral("shortVersionString"))
                            .toString());
        xml.skipCurrentElement();
    } else {
        xml.skipCurrentElement();
    }
}

FeedItem readItem(QXmlStreamReader &xml)
{
    FeedItem item;
    // readNextStartElement returns false at the item's end tag, which ends the loop.
    while (xml.readNextStartElement())
        readItemChild(xml, item);
    return item;
}

// Every item of the feed that names a version; none when the XML is not well formed.
std::optional<QList<FeedItem>> readItems(const QByteArray &feed)
{
    QXmlStreamReader xml(feed);
    QList<FeedItem> items;
    while (!xml.atEnd()) {
        xml.readNext();
        // Only unprefixed item elements count, at any depth of the feed.
        if (xml.isStartElement() && isPlain(xml, QLatin1StringView("item"))) {
            FeedItem item = readItem(xml);
            // An item whose version is empty after both the element and the enclosure attribute is
            // dropped.
            if (!item.version.isEmpty())
                items.append(item);
        }
    }
    // An error anywhere discards every item already read, including good ones before it.
    if (xml.hasError())
        return std::nullopt;
    return items;
}

UpdateCheckResult failure(const QString &message)
{
    UpdateCheckResult result;
    result.kind = UpdateCheckResult::Kind::failed;
    result.message = message;
    return result;
}

// A segment's leading digits and the rest.
std::pair<QStringView, QStringView> splitSegment(QStringView segment)
{
    // Example: "12rc1" splits into "12" and "rc1"; "beta" splits into an empty number and "beta".
    qsizetype digits = 0;
    while (digits < segment.size() && segment[digits] >= u'0' && segment[digits] <= u'9')
        ++digits;
    return {segment.left(digits), segment.mid(digits)};
}

int sign(int value)
{
    // Maps a comparison result of any size to -1, 0 or 1.
    return (value > 0) - (value < 0);
}

// Digit strings of any length compare as numbers.
int compareNumbers(QStringView left, QStringView right)
{
    // Leading zeros go first, so "007" equals "7". A longer digit string is then larger, and equal
    // lengths compare digit by digit, so no digit string can overflow an integer. An empty string
    // and "0" both end empty and are equal.
    while (left.startsWith(u'0'))
        left = left.mid(1);
    while (right.startsWith(u'0'))
        right = right.mid(1);
    if (left.size() != right.size())
        return left.size() < right.size() ? -1 : 1;
    return sign(left.compare(right));
}

} // namespace

// A manager passed in stays the caller's; one made here is a child of this updater and is
// destroyed with it.
Updater::Updater(QUrl feed, QString runningVersion, QNetworkAccessManager *network, QObject *parent)
    : QObject(parent), m_feed(std::move(feed)), m_runningVersion(std::move(runningVersion)),
      m_network(network ? network : new QNetworkAccessManager(this))
{
}

Updater::~Updater()
{
    if (m_reply) {
        // Disconnecting first keeps the finished signal that abort emits from reaching finish on
        // an object being destroyed.
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
    }
}

bool Updater::canCheckForUpdates() const
{
    // An update found over plain http could be anyone's: only an https feed is read at all.
    return m_feed.isValid() && m_feed.scheme() == QLatin1String("https") &&
           !m_feed.host().isEmpty() && !m_checking;
}

void Updater::checkForUpdates()
{
    if (!canCheckForUpdates())
        return;
    m_checking = true;
    Q_EMIT canCheckForUpdatesChanged(false);

    QNetworkRequest request(m_feed);
    // This policy refuses a redirect from https to http, so the feed cannot leave https.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    // When no data arrives for this long the request is aborted, which finish sees as
    // OperationCanceledError.
    request.setTransferTimeout(static_cast<int>(m_timeout.count()));
    if (m_tls)
        request.setSslConfiguration(*m_tls);
    m_reply = m_network->get(request);
    QNetworkReply *reply = m_reply;
    // The lambda captures the reply that was started rather than reading m_reply when it fires.
    connect(reply, &QNetworkReply::finished, this, [this, reply] { finish(reply); });
}

void Updater::finish(QNetworkReply *reply)
{
    // deleteLater rather than delete, because this runs inside the reply's own finished signal.
    reply->deleteLater();
    UpdateCheckResult result;
    if (reply->error() == QNetworkReply::OperationCanceledError)
        result = failure(tr("The update server did not answer in time."));
    else if (reply->error() != QNetworkReply::NoError)
        result =
            failure(tr("The update information could not be read: %1").arg(reply->errorString()));
    else
        result = readFeed(reply->readAll(), m_runningVersion);
    // m_checking is cleared before both signals, so a slot receiving either can start a new check
    // at once.
    m_checking = false;
    Q_EMIT canCheckForUpdatesChanged(canCheckForUpdates());
    Q_EMIT checkFinished(result);
}

UpdateCheckResult Updater::readFeed(const QByteArray &feed, const QString &runningVersion)
{
    const std::optional<QList<FeedItem>> items = readItems(feed);
    if (!items)
        return failure(tr("The update information is damaged."));
    if (items->isEmpty())
        return failure(tr("The update information lists no versions."));

    // The comparison is strict, so on equal versions the earlier item stays the newest.
    const FeedItem *newest = &items->first();
    for (const FeedItem &item : *items) {
        if (compareVersions(item.version, newest->version) > 0)
            newest = &item;
    }

    UpdateCheckResult result;
    result.newestVersion = newest->shownVersion();
    // Example: newest "1.10" against running " 1.9" is trimmed to 1.9, and 10 beats 9, so an
    // update is offered; newest "1.2.0" against running "1.2" compares equal and is up to date.
    if (compareVersions(newest->version, trimmed(runningVersion)) <= 0) {
        result.kind = UpdateCheckResult::Kind::upToDate;
        return result;
    }
    // The page is handed to the desktop to open: a feed must not be able to make it run a file
    // or another program's URL scheme.
    const QUrl page(newest->link.isEmpty() ? newest->enclosureURL : newest->link, QUrl::StrictMode);
    if (!page.isValid() || page.scheme() != QLatin1String("https") || page.host().isEmpty())
        return failure(tr("The update information names no secure download page."));
    result.kind = UpdateCheckResult::Kind::updateAvailable;
    result.downloadPage = page;
    return result;
}

int Updater::compareVersions(const QString &left, const QString &right)
{
    // Example: "2.0b" against "2.0": the first segments are both 2, the second segments have equal
    // numbers 0, and the tail "b" beats the empty tail, so 2.0b is greater. A segment with no
    // digits counts as number 0 and is decided by its text.
    const QList<QStringView> leftSegments = QStringView(left).split(u'.');
    const QList<QStringView> rightSegments = QStringView(right).split(u'.');
    const qsizetype count = std::max(leftSegments.size(), rightSegments.size());
    for (qsizetype i = 0; i < count; ++i) {
        const QStringView a = i < leftSegments.size() ? leftSegments[i] : QStringView(u"0");
        const QStringView b = i < rightSegments.size() ? rightSegments[i] : QStringView(u"0");
        const auto [aNumber, aTail] = splitSegment(a);
        const auto [bNumber, bTail] = splitSegment(b);
        if (const int byNumber = compareNumbers(aNumber, bNumber))
            return byNumber;
        // Tails compare case-sensitively, code unit by code unit.
        if (const int byText = aTail.compare(bTail))
            return sign(byText);
    }
    return 0;
}
