#pragma once

// The "Calendars" pane of a card-copy preset: the desktop's local calendar store, the ICS feeds,
// and the words that keep a booking from naming a folder.

#include <QWidget>

class AccentButtonStyle;
class AppSettings;
class CalendarService;
class QLineEdit;

class CalendarSettings : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool accessGranted READ accessGranted NOTIFY accessGrantedChanged)

public:
    // With no service the application's shared one is used.
    explicit CalendarSettings(AppSettings &settings, CalendarService *calendar = nullptr,
                              QWidget *parent = nullptr);

    bool accessGranted() const { return m_accessGranted; }
    // Whether "Add feed" can add: a name and a URL the parser takes.
    static bool canAddFeed(const QString &name, const QString &url);
    // Adds a typed non-shoot word, trimmed and lower-cased, unless it is blank or already listed
    // in any letter case. The wizard's words step adds through it too.
    static void addExcludeKeyword(AppSettings &settings, const QString &typed);

    void grantAccess();
    void addFeed();
    void addExcludeWord();

Q_SIGNALS:
    void accessGrantedChanged(bool granted);

private:
    QWidget *storeSection();
    QWidget *feedsSection();
    QWidget *wordsSection();
    void rebuildFeeds();
    void rebuildWords();
    void refresh();

    AppSettings &m_settings;
    CalendarService *m_calendar;
    bool m_accessGranted = false;
    QWidget *m_grant = nullptr;
    QWidget *m_granted = nullptr;
    QWidget *m_feeds = nullptr;
    QLineEdit *m_feedName = nullptr;
    QLineEdit *m_feedURL = nullptr;
    AccentButtonStyle *m_addFeed = nullptr;
    QWidget *m_words = nullptr;
    QLineEdit *m_newWord = nullptr;
    AccentButtonStyle *m_addWord = nullptr;
};
