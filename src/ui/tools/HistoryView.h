#pragma once

// The history sheet: one card per recorded transfer or rename run, newest first, each with
// "show in the file manager", the HTML report (transfers only), a copy of its manifest and
// delete. It keeps nothing of its own: the list follows the store.

#include "history/OffloadRecord.h"

#include <QColor>
#include <QDialog>
#include <QHash>
#include <QUuid>

class AppSettings;
class AppState;
class HistoryStore;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

class HistoryView : public QDialog {
    Q_OBJECT

public:
    // The sheet of the main window, over HistoryStore::shared().
    HistoryView(AppState &state, AppSettings &settings, QWidget *parent = nullptr);
    explicit HistoryView(HistoryStore &history, QWidget *parent = nullptr);

    // The cards built at once; the rest follow in batches as the list is scrolled towards its
    // end, so the first rows paint at once however long the history is.
    static constexpr int firstBatch = 30;
    static constexpr int laterBatch = 100;

    static bool isRenameRecord(const OffloadRecord &record);
    static QString statusSymbol(const OffloadRecord &record);
    static QColor statusColor(const OffloadRecord &record);
    static QString dateText(const QDateTime &date);
    static QString whereText(const OffloadRecord &record);
    static QString summaryText(const OffloadRecord &record);

    // The number of cards built so far.
    int builtRowCount() const { return int(m_rows.size()); }

    void saveReport(const OffloadRecord &record);
    void saveManifest(const OffloadRecord &record);
    void deleteRecord(const OffloadRecord &record);
    void reveal(const OffloadRecord &record);

private:
    void build();
    void syncRows();
    void growIfNearEnd();
    void buildMoreRows();
    QWidget *makeRow(const OffloadRecord &record);
    // Why the file may not be written there, or empty.
    QString refusalFor(const QString &path) const;
    void showNote(const QUuid &id, const QString &text);

    HistoryStore &m_history;
    QStackedWidget *m_body = nullptr;
    QScrollArea *m_scroll = nullptr;
    QVBoxLayout *m_column = nullptr;
    QHash<QUuid, QWidget *> m_rows;
    QList<QUuid> m_order; // the ids of the cards in the column, top to bottom
    int m_wanted = firstBatch;
    bool m_growScheduled = false;
};
