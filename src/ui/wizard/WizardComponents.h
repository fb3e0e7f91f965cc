#pragma once

// The pieces the wizard's pages are built from: the selectable choice card, the small upper-case
// caption and the titled section card, a chip list over a list setting, the two leave-out cards,
// the page texts in their three looks, and the two date formats the pages show.

#include "model/SettingsKeys.h"

#include <QAbstractButton>
#include <QDateTime>
#include <QString>
#include <QWidget>

#include <functional>

class AppSettings;
class GlassCard;
class QLabel;
class QVBoxLayout;

namespace wizard {

// A selectable card: a symbol, a title over a subtitle, and a check mark when selected. It is the
// button itself: connect to clicked.
class ChoiceCard : public QAbstractButton {
    Q_OBJECT
    Q_PROPERTY(bool selected READ isSelected WRITE setSelected)

public:
    ChoiceCard(const QString &icon, const QString &title, const QString &subtitle,
               bool isSelected, QWidget *parent = nullptr);

    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    QString title() const { return m_title; }
    QString subtitle() const { return m_subtitle; }
    void setSubtitle(const QString &subtitle);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_icon;
    QString m_title;
    QString m_subtitle;
    bool m_selected;
};

// The page's own column: leading-aligned, no margins, `spacing` between blocks. The shell gives
// the page its insets.
QVBoxLayout *pageColumn(QWidget *page, int spacing);

// The three text looks of a page (word-wrapped labels): the lead question (15 semibold rounded),
// an explanation (12.5, secondary) and small print (11, secondary).
QLabel *leadText(const QString &text, QWidget *parent = nullptr);
QLabel *explanationText(const QString &text, QWidget *parent = nullptr);
QLabel *smallPrint(const QString &text, QWidget *parent = nullptr);
// A word-wrapped label in the system font at `points`, secondary when asked.
QLabel *wrappedText(const QString &text, qreal points, bool secondary, QWidget *parent = nullptr);

// The section-header look: the title upper-cased (whatever the user's language), 9 bold, in the
// secondary colour at 70 %, letter spacing 1.2. The caller stacks the content below it.
QLabel *sectionCaption(const QString &title, QWidget *parent = nullptr);

// A glass card (inset 14, full width) holding the caption over `content`, 8 apart. The card
// takes ownership of `content`.
GlassCard *sectionCard(const QString &title, QWidget *content, QWidget *parent = nullptr);
// The same card with its column handed out, for callers that fill it themselves.
GlassCard *sectionCard(const QString &title, QVBoxLayout **column, QWidget *parent = nullptr);

// One chip per entry of a list setting, in list order, wrapping to the width; rebuilt whenever
// the setting changes.
class ChipList : public QWidget {
    Q_OBJECT

public:
    using ChipMaker = std::function<QWidget *(const QString &entry)>;

    // The grid's columns are at least `minimumColumnWidth` wide, `spacing` apart across and down.
    ChipList(AppSettings &settings, Setting<QStringList> setting, ChipMaker makeChip,
             QWidget *parent = nullptr, int minimumColumnWidth = 90, int spacing = 6);

    int chipCount() const;

private:
    void rebuild();

    AppSettings &m_settings;
    const Setting<QStringList> m_setting;
    ChipMaker m_makeChip;
};

// Removes every entry equal to `word` (exactly, case-sensitive) from the list setting, keeping
// the order of the rest, and stores the list under the setting's key.
void removeWord(AppSettings &settings, Setting<QStringList> setting, const QString &word);

// The two leave-out cards, "Characters to leave out" over "Words to leave out", each an editor
// over the settings with its help text.
QWidget *leaveOutBlock(AppSettings &settings, QWidget *parent = nullptr);

// A folder's name as the pages show it: the last component of the path, a trailing "/" ignored,
// "/" itself kept.
QString lastPathComponent(const QString &path);

// "yyyy-MM-dd" and "EEEE d MMMM, HH:mm" in the user's locale and time zone.
QString dayFormatter(const QDateTime &moment);
QString longDateFormatter(const QDateTime &moment);

} // namespace wizard
