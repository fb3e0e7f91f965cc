#include "ui/settings/CalendarSettings.h"

#include "model/AppSettings.h"
#include "naming/CalendarService.h"
#include "platform/Text.h"
#include "ui/kit/AccentButtonStyle.h"
#include "ui/kit/Symbol.h"
#include "ui/kit/Theme.h"
#include "ui/settings/SettingsRows.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

using settingsui::Section;
using settingsui::SettingToggle;
namespace sk = settingkeys;

using settingsui::clearRows;
using settingsui::entryField;
using settingsui::entryRow;

CalendarSettings::CalendarSettings(AppSettings &settings, CalendarService *calendar,
                                   QWidget *parent)
    : QWidget(parent), m_settings(settings),
      m_calendar(calendar ? calendar : &CalendarService::shared())
{
    setObjectName(QStringLiteral("calendarsPane"));
    m_accessGranted =
        m_calendar->authorizationStatus() == CalendarService::AuthorizationStatus::fullAccess;
    auto *column = new settingsui::PaneColumn;
    column->column()->insertWidget(0, storeSection());
    column->column()->insertWidget(1, feedsSection());
    column->column()->insertWidget(2, wordsSection());
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(settingsui::scrolling(column, this));
    settingsui::follow(m_settings, this, {SettingKey::useEventKit}, [this] { refresh(); });
    settingsui::follow(m_settings, this, {SettingKey::icsFeeds}, [this] { rebuildFeeds(); });
    settingsui::follow(m_settings, this, {SettingKey::excludeKeywords}, [this] { rebuildWords(); });
    rebuildFeeds();
    rebuildWords();
    refresh();
}

bool CalendarSettings::canAddFeed(const QString &name, const QString &url)
{
    return !name.isEmpty() && !url.isEmpty() && QUrl(url, QUrl::StrictMode).isValid();
}

QWidget *CalendarSettings::storeSection()
{
    auto *section = new Section(QStringLiteral("The desktop's calendar (Evolution, GNOME Calendar)"), QString());
    section->addRow(new SettingToggle(
        m_settings, sk::useEventKit, QStringLiteral("Use calendars from the desktop's calendar"),
        QStringLiteral("Reads the calendars Evolution's calendar store keeps on this computer "
                       "(Evolution, GNOME Calendar) — Google, Zoho, Exchange…")));
    auto *grant = new AccentButtonStyle(QStringLiteral("Grant calendar access…"), false, section);
    grant->setObjectName(QStringLiteral("grantAccess"));
    connect(grant, &QAbstractButton::clicked, this, &CalendarSettings::grantAccess);
    auto *grantRow = new QWidget(section);
    auto *grantLayout = new QHBoxLayout(grantRow);
    grantLayout->setContentsMargins(0, 0, 0, 0);
    grant->setParent(grantRow);
    grantLayout->addWidget(grant);
    grantLayout->addStretch(1);
    m_grant = grantRow;
    section->addRow(m_grant);
    m_granted = settingsui::symbolLabel(symbol("checkmark.circle.fill"),
                                        QStringLiteral("Access granted"), theme::successColor(),
                                        section);
    m_granted->setObjectName(QStringLiteral("accessGranted"));
    section->addRow(m_granted);
    return section;
}

QWidget *CalendarSettings::feedsSection()
{
    auto *section = new Section(
        QStringLiteral("Direct calendar feeds (ICS)"),
        QStringLiteral("Google: calendar Settings → \"Secret address in iCal format\". Zoho "
                       "Calendar: Settings → Export → ICS link. No sign-in needed."));
    m_feeds = settingsui::rowList(8, section);
    section->addRow(m_feeds);
    m_feedName =
        entryField(QStringLiteral("newFeedName"), QStringLiteral("Feed name (e.g. Studio bookings)"));
    m_feedURL =
        entryField(QStringLiteral("newFeedURL"), QStringLiteral("ICS URL (https://…/basic.ics)"));
    section->addRow(entryRow(m_feedName, nullptr, section));
    section->addRow(entryRow(m_feedURL, nullptr, section));
    m_addFeed = new AccentButtonStyle(QStringLiteral("Add feed"), false, section);
    m_addFeed->setObjectName(QStringLiteral("addFeed"));
    m_addFeed->setEnabled(false);
    auto *buttonRow = new QHBoxLayout;
    buttonRow->addWidget(m_addFeed);
    buttonRow->addStretch(1);
    section->addRow(buttonRow);
    connect(m_addFeed, &QAbstractButton::clicked, this, &CalendarSettings::addFeed);
    auto enable = [this] {
        m_addFeed->setEnabled(canAddFeed(m_feedName->text(), m_feedURL->text()));
    };
    connect(m_feedName, &QLineEdit::textChanged, this, enable);
    connect(m_feedURL, &QLineEdit::textChanged, this, enable);
    return section;
}

QWidget *CalendarSettings::wordsSection()
{
    auto *section = new Section(
        QStringLiteral("Not every booking is a shoot"),
        QStringLiteral("Bookings whose title contains one of these words (any casing) are never "
                       "used to name a folder — pick-ups, viewings, meetings…"));
    m_words = settingsui::rowList(4, section);
    section->addRow(m_words);
    m_newWord = entryField(QStringLiteral("newExcludeWord"),
                           QStringLiteral("Add a word (e.g. consultation)"));
    m_addWord = new AccentButtonStyle(QStringLiteral("Add"), false);
    m_addWord->setObjectName(QStringLiteral("addExcludeWord"));
    m_addWord->setEnabled(false);
    section->addRow(entryRow(m_newWord, m_addWord, section));
    connect(m_newWord, &QLineEdit::returnPressed, this, &CalendarSettings::addExcludeWord);
    connect(m_addWord, &QAbstractButton::clicked, this, &CalendarSettings::addExcludeWord);
    connect(m_newWord, &QLineEdit::textChanged, this, [this] {
        m_addWord->setEnabled(!text::trimWhitespace(m_newWord->text()).isEmpty());
    });
    return section;
}

void CalendarSettings::grantAccess()
{
    m_calendar->requestEventKitAccess(this, [this](bool granted) {
        m_accessGranted = granted;
        refresh();
        Q_EMIT accessGrantedChanged(granted);
    });
}

void CalendarSettings::addFeed()
{
    if (m_feedName->text().isEmpty() || m_feedURL->text().isEmpty())
        return;
    ICSFeed feed;
    feed.id = QUuid::createUuid();
    feed.name = m_feedName->text();
    feed.urlString = m_feedURL->text();
    QList<ICSFeed> feeds = m_settings.get(sk::icsFeeds);
    feeds.append(feed);
    m_settings.set(sk::icsFeeds, feeds);
    m_feedName->clear();
    m_feedURL->clear();
}

void CalendarSettings::addExcludeKeyword(AppSettings &settings, const QString &typed)
{
    const QString candidate = text::trimWhitespace(typed).toLower();
    QStringList words = settings.get(sk::excludeKeywords);
    if (!candidate.isEmpty() && !words.contains(candidate, Qt::CaseInsensitive)) {
        words.append(candidate);
        settings.set(sk::excludeKeywords, words);
    }
}

void CalendarSettings::addExcludeWord()
{
    addExcludeKeyword(m_settings, m_newWord->text());
    m_newWord->clear();
}

void CalendarSettings::rebuildFeeds()
{
    clearRows(m_feeds);
    const QList<ICSFeed> feeds = m_settings.get(sk::icsFeeds);
    for (const ICSFeed &feed : feeds) {
        auto *row = new QWidget(m_feeds);
        row->setObjectName(QStringLiteral("feedRow"));
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto *name = new QLabel(feed.name, row);
        name->setFont(theme::systemFont(12, QFont::Medium));
        texts->addWidget(name);
        auto *url = settingsui::captionLabel(QString(), row);
        url->setWordWrap(false);
        url->setFont(theme::systemFont(10.5));
        url->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        url->setText(QFontMetrics(url->font()).elidedText(feed.urlString, Qt::ElideMiddle, 360));
        url->setToolTip(feed.urlString);
        texts->addWidget(url);
        layout->addLayout(texts, 1);
        QToolButton *trash = settingsui::trashButton(QStringLiteral("Remove ") + feed.name, row);
        const QUuid id = feed.id;
        connect(trash, &QToolButton::clicked, this, [this, id] {
            m_settings.set(sk::icsFeeds,
                           settingsui::removingAll(m_settings.get(sk::icsFeeds),
                                                   [&id](const ICSFeed &f) { return f.id == id; }));
        });
        layout->addWidget(trash);
        m_feeds->layout()->addWidget(row);
    }
    m_feeds->setVisible(!feeds.isEmpty());
}

void CalendarSettings::rebuildWords()
{
    settingsui::showRemovableEntries(m_settings, sk::excludeKeywords, m_words,
                                     QStringLiteral("wordRow"), theme::systemFont(12));
}

void CalendarSettings::refresh()
{
    const bool useStore = m_settings.get(sk::useEventKit);
    m_grant->setVisible(useStore && !m_accessGranted);
    m_granted->setVisible(m_accessGranted);
}
