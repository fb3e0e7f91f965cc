/*
 * Builds the Files pane from four sections: the list of copied extensions, shortcuts that reset or
 * extend that list, a rename pattern, and a date-and-time shift. Like the Copying pane, its
 * widgets write straight into AppSettings. Two follow subscriptions redraw it: rebuildChips()
 * recreates one chip per allowed extension, and refresh() shows the pattern row and the shift
 * summary. Every change to the extension list reads the current stored list, changes it and writes
 * it back whole. The static helpers normalisedExtension and addTypedExtension let the same rules
 * run without the pane.
 */
#include "ui/settings/FileTypeSettings.h"

#include "model/AppSettings.h"
#include "model/CopySettingsSnapshotBuilder.h"
#include "model/SettingsSummaries.h"
#include "platform/Text.h"
#include "ui/kit/AccentButtonStyle.h"
#include "ui/kit/Symbol.h"
#include "ui/kit/Theme.h"
#include "ui/settings/ChipGridLayout.h"
#include "ui/settings/SettingsRows.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

using settingsui::Section;
using settingsui::SettingToggle;
namespace sk = settingkeys;

namespace {

// One extension on a faint capsule, with its remove button.
class ExtensionChip : public QWidget {
public:
    // The chip's object name is "chip." plus the extension, so each chip can be found by the
    // extension it shows. The remove button is public because the pane, not the chip, connects it
    // to the settings.
    ExtensionChip(const QString &extension, QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("chip.") + extension);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(8, 5, 8, 5);
        row->setSpacing(4);
        auto *label = new QLabel(u'.' + extension, this);
        label->setFont(theme::systemFont(11, QFont::DemiBold, theme::FontDesign::Monospaced));
        row->addWidget(label);
        row->addStretch(1);
        remove = new QToolButton(this);
        remove->setAutoRaise(true);
        remove->setIcon(symbols::icon(symbol("xmark.circle.fill"), theme::secondaryLabel()));
        remove->setIconSize(QSize(11, 11));
        remove->setAccessibleName(QStringLiteral("Remove .") + extension);
        remove->setToolTip(QStringLiteral("Remove .") + extension);
        remove->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0; }"));
        row->addWidget(remove);
    }
    QToolButton *remove;

protected:
    // Only the faint capsule is painted here. The label and button draw themselves on top.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(theme::capsule(QRectF(rect())),
                         theme::withOpacity(theme::secondaryLabel(), 0.15));
    }
};

// The stepper runs from -range to range, so a shift can go either way.
QWidget *stepperRow(AppSettings &settings, Setting<qint64> setting, const QString &label, int range,
                    QWidget *parent)
{
    return settingsui::labelledRow(
        label, new settingsui::SettingStepper(settings, setting, -range, range, true), parent);
}

} // namespace

FileTypeSettings::FileTypeSettings(AppSettings &settings, QWidget *parent)
    : QWidget(parent), m_settings(settings)
{
    setObjectName(QStringLiteral("filesPane"));
    auto *column = new settingsui::PaneColumn;
    column->column()->insertWidget(0, typesSection());
    column->column()->insertWidget(1, buttonsSection());
    column->column()->insertWidget(2, renameSection());
    column->column()->insertWidget(3, shiftSection());
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(settingsui::scrolling(column, this));
    // Any change to the extension list replaces every chip. Changes to the rename toggle or to any
    // of the three shift parts rerun refresh().
    settingsui::follow(m_settings, this, {SettingKey::allowedExtensions},
                       [this] { rebuildChips(); });
    settingsui::follow(m_settings, this,
                       {SettingKey::renameEnabled, SettingKey::timeShiftDays,
                        SettingKey::timeShiftHours, SettingKey::timeShiftMinutes},
                       [this] { refresh(); });
    // Fills the pane once from the current values.
    rebuildChips();
    refresh();
}

const QStringList &FileTypeSettings::videoExtensions()
{
    return defaultVideoExtensionList();
}

// Trims the text, removes every dot and lowercases the rest. For example, " .HEIF " becomes
// "heif", and "tar.gz" becomes "targz".
QString FileTypeSettings::normalisedExtension(const QString &typed)
{
    return text::trimWhitespace(typed).remove(u'.').toLower();
}

// Zero and positive values get an explicit plus sign. For example, 0 gives "+0" and -3 gives "-3".
QString FileTypeSettings::signedText(qint64 value)
{
    return value >= 0 ? QStringLiteral("+") + QString::number(value) : QString::number(value);
}

QString FileTypeSettings::timeShiftSummary(qint64 days, qint64 hours, qint64 minutes)
{
    return settingssummaries::timeShiftSummary(days, hours, minutes);
}

QWidget *FileTypeSettings::typesSection()
{
    auto *section = new Section(QStringLiteral("Copied file types"), QString());
    m_chips = new QWidget(section);
    m_chips->setObjectName(QStringLiteral("extensionGrid"));
    m_chipGrid = new ChipGridLayout(chipMinimumWidth, 8, m_chips);
    m_chipGrid->setContentsMargins(0, 4, 0, 4);
    section->addRow(m_chips);
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    m_newExtension = new QLineEdit(section);
    m_newExtension->setObjectName(QStringLiteral("newExtension"));
    m_newExtension->setPlaceholderText(QStringLiteral("Add extension (e.g. heif)"));
    m_newExtension->setAccessibleName(QStringLiteral("Add extension (e.g. heif)"));
    row->addWidget(settingsui::framed(m_newExtension, section), 1);
    m_add = new AccentButtonStyle(QStringLiteral("Add"), false, section);
    m_add->setObjectName(QStringLiteral("addExtension"));
    row->addWidget(m_add);
    section->addRow(row);
    connect(m_newExtension, &QLineEdit::returnPressed, this, &FileTypeSettings::addExtension);
    connect(m_add, &QAbstractButton::clicked, this, &FileTypeSettings::addExtension);
    // Add is enabled whenever the trimmed text is non-empty. A lone "." therefore enables it, but
    // addTypedExtension still refuses it because nothing is left after the dot is removed.
    connect(m_newExtension, &QLineEdit::textChanged, this,
            [this] { m_add->setEnabled(!text::trimWhitespace(m_newExtension->text()).isEmpty()); });
    // The field starts empty, so Add starts disabled. textChanged has not fired yet at this point.
    m_add->setEnabled(false);
    return section;
}

QWidget *FileTypeSettings::buttonsSection()
{
    auto *section = new Section(QString(), QString());
    auto *row = new QHBoxLayout;
    auto *reset = new AccentButtonStyle(QStringLiteral("Reset to RAW + JPG"), false, section);
    reset->setObjectName(QStringLiteral("resetExtensions"));
    connect(reset, &QAbstractButton::clicked, this, &FileTypeSettings::resetExtensions);
    auto *video = new AccentButtonStyle(QStringLiteral("Add video formats"), false, section);
    video->setObjectName(QStringLiteral("addVideoFormats"));
    connect(video, &QAbstractButton::clicked, this, &FileTypeSettings::addVideoFormats);
    row->addWidget(reset);
    row->addWidget(video);
    row->addStretch(1);
    section->addRow(row);
    return section;
}

QWidget *FileTypeSettings::renameSection()
{
    auto *section = new Section(
        QStringLiteral("Rename files during copy"),
        QStringLiteral("Tokens: {name} client name · {orig} original name · {folder} shoot folder "
                       "name · {seq} number (0001…) · {date} date shot · {today} date copied. "
                       "Example: \"{name}_{seq}\" → Sarah & James_0001.CR3. The extension is "
                       "always kept."));
    section->addRow(new SettingToggle(m_settings, sk::renameEnabled,
                                      QStringLiteral("Rename files as they are copied")));
    QLineEdit *pattern = settingsui::boundLineEdit(m_settings, sk::renamePattern,
                                                   QStringLiteral("Pattern"), nullptr);
    QWidget *chrome = settingsui::framed(pattern, section);
    chrome->setFixedWidth(240);
    m_pattern = settingsui::labelledRow(QStringLiteral("Pattern"), chrome, section);
    section->addRow(m_pattern);
    return section;
}

QWidget *FileTypeSettings::shiftSection()
{
    auto *section = new Section(
        QStringLiteral("Adjust date & time"),
        QStringLiteral("Fixes a wrong camera clock or timezone: the shift is applied to each "
                       "copy's file dates, and to the EXIF capture times inside JPG/HEIC/TIFF/PNG "
                       "copies. RAW and video copies keep their embedded metadata (file dates "
                       "still shift). Originals are never touched."));
    // The ranges are ±365 days, ±23 hours and ±59 minutes. Each part is stored as a separate
    // setting.
    section->addRow(
        stepperRow(m_settings, sk::timeShiftDays, QStringLiteral("Shift by days"), 365, section));
    section->addRow(
        stepperRow(m_settings, sk::timeShiftHours, QStringLiteral("Shift by hours"), 23, section));
    section->addRow(stepperRow(m_settings, sk::timeShiftMinutes, QStringLiteral("Shift by minutes"),
                               59, section));
    // refresh() hides this row whenever the summary text is empty.
    m_summaryRow = new QWidget(section);
    auto *row = new QHBoxLayout(m_summaryRow);
    row->setContentsMargins(0, 0, 0, 0);
    m_summary = settingsui::symbolLabel(symbol("clock.arrow.2.circlepath"), QString(),
                                        theme::orange(), m_summaryRow);
    m_summary->setObjectName(QStringLiteral("shiftSummary"));
    row->addWidget(m_summary, 1);
    auto *reset = new AccentButtonStyle(QStringLiteral("Reset"), false, m_summaryRow);
    reset->setObjectName(QStringLiteral("resetShift"));
    // The three parts are set one after another. Each set can rerun refresh(), so the summary may
    // briefly show a partly reset shift.
    connect(reset, &QAbstractButton::clicked, this, [this] {
        m_settings.set(sk::timeShiftDays, 0);
        m_settings.set(sk::timeShiftHours, 0);
        m_settings.set(sk::timeShiftMinutes, 0);
    });
    row->addWidget(reset);
    section->addRow(m_summaryRow);
    return section;
}

void FileTypeSettings::rebuildChips()
{
    // Each chip is hidden at once and deleted later. This can run from the chip's own remove
    // click, and deleting it immediately would destroy the button still emitting.
    while (QLayoutItem *item = m_chipGrid->takeAt(0)) {
        item->widget()->hide();
        item->widget()->deleteLater();
        delete item;
    }
    const QStringList extensions = m_settings.get(sk::allowedExtensions);
    for (int i = 0; i < extensions.size(); ++i) {
        auto *chip = new ExtensionChip(extensions[i], m_chips);
        const QString extension = extensions[i];
        // The extension is captured by value and removed with removeAll from the freshly read
        // list, so a stale chip can never remove a different entry.
        connect(chip->remove, &QToolButton::clicked, this, [this, extension] {
            QStringList list = m_settings.get(sk::allowedExtensions);
            list.removeAll(extension);
            m_settings.set(sk::allowedExtensions, list);
        });
        m_chipGrid->addWidget(chip);
    }
}

// The typed text is normalised first, and an empty or duplicate result stores nothing. For
// example, ".JPG" with "jpg" already listed returns false, and the field keeps its text.
bool FileTypeSettings::addTypedExtension(AppSettings &settings, const QString &typed)
{
    const QString extension = normalisedExtension(typed);
    QStringList list = settings.get(sk::allowedExtensions);
    if (extension.isEmpty() || list.contains(extension))
        return false;
    list.append(extension);
    settings.set(sk::allowedExtensions, list);
    return true;
}

void FileTypeSettings::addExtension()
{
    if (addTypedExtension(m_settings, m_newExtension->text()))
        m_newExtension->clear();
}

void FileTypeSettings::resetExtensions()
{
    m_settings.set(sk::allowedExtensions,
                   std::get<QStringList>(AppSettings::defaultValue(SettingKey::allowedExtensions)));
}

// Video formats are merged into the current list. Existing entries keep their order, each missing
// format is appended, and duplicates are skipped.
void FileTypeSettings::addVideoFormats()
{
    QStringList list = m_settings.get(sk::allowedExtensions);
    for (const QString &extension : videoExtensions())
        if (!list.contains(extension))
            list.append(extension);
    m_settings.set(sk::allowedExtensions, list);
}

void FileTypeSettings::refresh()
{
    m_pattern->setVisible(m_settings.get(sk::renameEnabled));
    const QString summary =
        timeShiftSummary(m_settings.get(sk::timeShiftDays), m_settings.get(sk::timeShiftHours),
                         m_settings.get(sk::timeShiftMinutes));
    // The row appears only when the shift summary has text.
    m_summaryRow->setVisible(!summary.isEmpty());
    const QString text = QStringLiteral("Copies will be re-timed by ") + summary +
                         QStringLiteral(". Originals are untouched.");
    // The text goes to the child label that symbolLabel named "symbolLabelText". The same sentence
    // becomes the widget's screen-reader name.
    m_summary->findChild<QLabel *>(QStringLiteral("symbolLabelText"))->setText(text);
    m_summary->setAccessibleName(text);
}
