#pragma once

// The "Files" pane of a card-copy preset: the copied file extensions, renaming during the copy
// and the date and time shift applied to the copies.

#include <QStringList>
#include <QWidget>

class AppSettings;
class AccentButtonStyle;
class ChipGridLayout;
class QLineEdit;

class FileTypeSettings : public QWidget {
    Q_OBJECT

public:
    static constexpr int chipMinimumWidth = 74;

    explicit FileTypeSettings(AppSettings &settings, QWidget *parent = nullptr);

    // The ten video extensions "Add video formats" appends, in order.
    static const QStringList &videoExtensions();
    // What the add field's text becomes: trimmed, without any ".", lower case.
    static QString normalisedExtension(const QString &typed);
    // "+n" for zero and above, "-n" below.
    static QString signedText(qint64 value);
    // "1 day, 2 hours, -30 minutes"; empty when all three are zero.
    static QString timeShiftSummary(qint64 days, qint64 hours, qint64 minutes);

    // Adds the typed extension, normalised, unless it comes out empty or is listed already: false
    // when nothing changed. The wizard's file-types step adds through it too.
    static bool addTypedExtension(AppSettings &settings, const QString &typed);

    void addExtension();
    void resetExtensions();
    void addVideoFormats();

private:
    QWidget *typesSection();
    QWidget *buttonsSection();
    QWidget *renameSection();
    QWidget *shiftSection();
    void rebuildChips();
    void refresh();

    AppSettings &m_settings;
    QWidget *m_chips = nullptr;
    ChipGridLayout *m_chipGrid = nullptr;
    QLineEdit *m_newExtension = nullptr;
    AccentButtonStyle *m_add = nullptr;
    QWidget *m_pattern = nullptr;
    QWidget *m_summaryRow = nullptr;
    QWidget *m_summary = nullptr;
};
