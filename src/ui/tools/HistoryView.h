#pragma once

// The history sheet: one card per recorded transfer or rename run, newest first, each with
// "show in the file manager", the HTML report (transfers only), a copy of its manifest and
// delete. It keeps nothing of its own: the list follows the store.

#include "history/OffloadRecord.h"

#include <QColor>
#include <QDialog>
#include <QHash>
#include <QUuid>

#include <optional>

class AppSettings;
class AppState;
class HistoryStore;
class QScrollArea;
class QStackedWidget;

class HistoryView : public QDialog {
    Q_OBJECT

public:
    // The sheet of the main window, over HistoryStore::shared().
    HistoryView(AppState &state, AppSettings &settings, QWidget *parent = nullptr);
    explicit HistoryView(HistoryStore &history, QWidget *parent = nullptr);

    static bool isRenameRecord(const OffloadRecord &record);
    static QString statusSymbol(const OffloadRecord &record);
    static QColor statusColor(const OffloadRecord &record);
    static QString dateText(const QDateTime &date);
    static QString whereText(const OffloadRecord &record);
    // The summary's byte figure: what was written (to how many destinations), the size of a run
    // that found some files already there, or "nothing written" for one that found them all.
    static QString bytesText(const OffloadRecord &record);
    static QString summaryText(const OffloadRecord &record);

    // The cards showing a record now: those on screen and a few around them. A record gets a
    // card as it scrolls into view and gives it up once it is far out of it, so a history of any
    // length costs a few screenfuls of cards.
    int builtRowCount() const { return int(m_rows.size()); }

    void saveReport(const OffloadRecord &record);
    void saveManifest(const OffloadRecord &record);
    void deleteRecord(const OffloadRecord &record);
    void reveal(const OffloadRecord &record);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void build();
    void syncRows();
    void measureRows();
    void placeRows();
    int rowHeight(const OffloadRecord &record);
    int columnWidth() const;
    // A card without a record, and one filled in with `record` (or given to another).
    QWidget *makeCard();
    void bindCard(QWidget *card, const OffloadRecord &record);
    void releaseCard(QWidget *card);
    // Tab goes from the close button down the cards in the records' order, whichever card shows
    // which record; the list scrolls to the focused control, which builds the cards after it.
    void orderFocus(int first, int last);
    std::optional<OffloadRecord> recordOf(const QWidget *card) const;
    // Why the file may not be written there, or empty.
    QString refusalFor(const QString &path) const;
    void showNote(const QUuid &id, const QString &text);

    HistoryStore &m_history;
    QStackedWidget *m_body = nullptr;
    QWidget *m_close = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_content = nullptr;
    QHash<QUuid, QWidget *> m_rows;  // the cards showing a record, by its id
    QList<QWidget *> m_spare;        // hidden cards waiting for a record
    QHash<QUuid, QString> m_notes;   // export notes, kept while their cards come and go
    QHash<QUuid, int> m_noteHeights; // the height of a card that shows a note, at m_measuredWidth
    int m_transferHeight = 0;        // the height of a card without a note, for each kind
    int m_renameHeight = 0;
    int m_measuredWidth = -1;
    QList<int> m_tops; // the top of each record's card in the column, then the column's end
    bool m_focusOrderStale = true; // a card was given another record since the order was set
};
