/*
 * Edits one preset in place. Opening applies the preset to the live settings, the factory-built
 * panes edit those settings, and closing saves them back into the preset by id and reapplies the
 * previous default. Opening follows a non-spontaneous show; closing follows a non-spontaneous
 * hide, Back, application quit or destruction. The m_open and m_closed flags let each happen at
 * most once per view, so a closed editor never reopens. A segmented tab picker over an exclusive
 * button group chooses which pane the factory builds.
 */
#include "ui/presets/PresetDetailView.h"

#include "app/AppState.h"
#include "model/AppSettings.h"
#include "model/PresetEditing.h"
#include "ui/kit/Accessibility.h"
#include "ui/kit/Symbol.h"
#include "ui/kit/Theme.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QPainter>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace sk = settingkeys;

namespace {

// One segment of the tab picker: the selected one filled with the accent.
class SegmentButton : public QAbstractButton {
public:
    SegmentButton(const QString &text, QWidget *parent) : QAbstractButton(parent)
    {
        setText(text);
        // The segment is checkable so the exclusive QButtonGroup can keep exactly one segment
        // checked.
        setCheckable(true);
        setFocusPolicy(Qt::StrongFocus);
        setFont(theme::systemFont(12, QFont::Medium));
        setAccessibleName(text);
        setCursor(Qt::PointingHandCursor);
        // A tab of the editor's pages: one selected, pressing one shows its page.
        a11y::setRole(this, QAccessible::PageTab);
    }
    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        // There are 12 pixels of padding on each side and 5 above and below. The minimum size
        // keeps only 6 on each side.
        return {metrics.horizontalAdvance(text()) + 24, metrics.height() + 10};
    }
    QSize minimumSizeHint() const override
    {
        return {QFontMetrics(font()).horizontalAdvance(text()) + 12, sizeHint().height()};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The fill is inset by one pixel, while the focus ring is drawn on the full rectangle
        // around it.
        const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
        if (isChecked()) {
            painter.fillPath(theme::continuousRoundedRect(box, 7), theme::accentColor());
        } else if (underMouse()) {
            painter.fillPath(theme::continuousRoundedRect(box, 7),
                             theme::withOpacity(theme::primaryLabel(), 0.06));
        }
        if (theme::showsFocusRing(this))
            theme::paintFocusRing(painter, theme::continuousRoundedRect(QRectF(rect()), 7));
        // Text is white on the accent fill of the selected segment, otherwise in the normal label
        // colour.
        painter.setPen(isChecked() ? QColor(Qt::white) : theme::primaryLabel());
        painter.setFont(font());
        painter.drawText(rect(), Qt::AlignCenter, text());
    }
};

// The picker's track behind the segments.
class SegmentTrack : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(theme::continuousRoundedRect(QRectF(rect()), 9),
                         theme::withOpacity(theme::primaryLabel(), 0.06));
    }
};

} // namespace

// Each title's index becomes its button's id, and setPane and buildPane compare those ids against
// the Pane values.
QStringList PresetDetailView::paneTitles()
{
    return {QStringLiteral("Copying"), QStringLiteral("Files"), QStringLiteral("Naming"),
            QStringLiteral("Calendars"), QStringLiteral("After Copy")};
}

PresetDetailView::PresetDetailView(AppSettings &settings, AppState &state, QUuid presetID,
                                   QString presetName, PaneFactory panes, QWidget *parent)
    : QWidget(parent), m_settings(settings), m_state(state), m_presetID(presetID),
      m_presetName(std::move(presetName)), m_panes(std::move(panes))
{
    setObjectName(QStringLiteral("presetDetailView"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // Header bar: back, title, on a faint accent wash painted by paintEvent.
    m_header = new QWidget(this);
    m_header->setObjectName(QStringLiteral("presetEditorHeader"));
    auto *header = new QHBoxLayout(m_header);
    header->setContentsMargins(14, 8, 14, 8);
    header->setSpacing(8);
    auto *back = new QToolButton(m_header);
    back->setObjectName(QStringLiteral("presetEditorBack"));
    back->setText(QStringLiteral("Presets"));
    back->setAccessibleName(QStringLiteral("Presets"));
    back->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    back->setIcon(symbols::icon(symbol("chevron.left"), theme::accentColor()));
    back->setIconSize(QSize(11, 11));
    back->setAutoRaise(true);
    back->setCursor(Qt::PointingHandCursor);
    back->setFont(theme::systemFont(12, QFont::Medium));
    QPalette accent = back->palette();
    accent.setColor(QPalette::ButtonText, theme::accentColor());
    accent.setColor(QPalette::WindowText, theme::accentColor());
    back->setPalette(accent);
    connect(back, &QToolButton::clicked, this, &PresetDetailView::goBack);
    header->addWidget(back);
    header->addStretch(1);
    // The title uses the preset name given at construction and is plain text, so any markup in the
    // name shows literally.
    auto *title = new QLabel(QStringLiteral("Editing \u201C") + m_presetName +
                                 QStringLiteral("\u201D \u2014 changes save automatically"),
                             m_header);
    title->setObjectName(QStringLiteral("presetEditorTitle"));
    title->setTextFormat(Qt::PlainText);
    title->setFont(theme::systemFont(11.5));
    QPalette secondary = title->palette();
    secondary.setColor(QPalette::WindowText, theme::secondaryLabel());
    title->setPalette(secondary);
    header->addWidget(title);
    header->addStretch(1);
    layout->addWidget(m_header);

    // Tab picker.
    auto *pickerRow = new QHBoxLayout;
    pickerRow->setContentsMargins(14, 10, 14, 10);
    auto *track = new SegmentTrack(this);
    track->setObjectName(QStringLiteral("presetEditorTabs"));
    a11y::setRole(track, QAccessible::PageTabList);
    track->setAccessibleName(QStringLiteral("Preset settings"));
    auto *segments = new QHBoxLayout(track);
    segments->setContentsMargins(2, 2, 2, 2);
    segments->setSpacing(2);
    m_tabs = new QButtonGroup(this);
    m_tabs->setExclusive(true);
    const QStringList titles = paneTitles();
    for (int i = 0; i < titles.size(); ++i) {
        auto *segment = new SegmentButton(titles.at(i), track);
        segment->setObjectName(QStringLiteral("presetTab%1").arg(i));
        m_tabs->addButton(segment, i);
        segments->addWidget(segment, 1);
    }
    m_tabs->button(copying)->setChecked(true);
    // idClicked passes the clicked button's id, which is the pane index.
    connect(m_tabs, &QButtonGroup::idClicked, this, &PresetDetailView::setPane);
    pickerRow->addWidget(track);
    layout->addLayout(pickerRow);

    m_paneArea = new QVBoxLayout;
    m_paneArea->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(m_paneArea, 1);
    // The first pane is built now, before the editor opens on its first show.
    buildPane();

    // Quitting with the editor open keeps the edits in the preset, as leaving it would.
    connect(qApp, &QCoreApplication::aboutToQuit, this, &PresetDetailView::closeEditor);
}

PresetDetailView::~PresetDetailView()
{
    // A host that drops an open editor without hiding it first still gets the save.
    closeEditor();
}

void PresetDetailView::setPane(int pane)
{
    if (pane == m_pane)
        return;
    m_pane = pane;
    // Any id outside copying to calendars checks the After Copy tab, while m_pane keeps the exact
    // id that paneChanged reports; for example, setPane(7) checks After Copy.
    const int shown = (pane >= copying && pane <= calendars) ? pane : afterCopy;
    // The button is checked only if it is not already, so a call that came from a click does not
    // toggle it again.
    if (QAbstractButton *button = m_tabs->button(shown); button && !button->isChecked())
        button->setChecked(true);
    buildPane();
    Q_EMIT paneChanged(pane);
}

void PresetDetailView::buildPane()
{
    if (m_paneWidget) {
        // The old pane is hidden now and deleted once control returns to the event loop.
        m_paneWidget->hide();
        m_paneWidget->deleteLater();
        m_paneWidget = nullptr;
    }
    const Pane which = (m_pane >= copying && m_pane <= calendars) ? static_cast<Pane>(m_pane)
                                                                   : afterCopy;
    // Without a factory, or when it returns null, an empty widget takes the pane's place, so
    // m_paneWidget is never null after this.
    m_paneWidget = m_panes ? m_panes(which, this) : nullptr;
    if (!m_paneWidget)
        m_paneWidget = new QWidget(this);
    m_paneWidget->setObjectName(QStringLiteral("presetEditorPane"));
    m_paneArea->addWidget(m_paneWidget);
}

void PresetDetailView::openEditor()
{
    // The editor opens at most once: not again while open, and never after it has closed.
    if (m_open || m_closed)
        return;
    m_open = true;
    // The default is remembered by name before the edited preset is applied and becomes the live
    // one.
    m_previousDefault = m_settings.get(sk::activePresetName);
    // The loop works on a copy of the list, because apply changes the settings the list came from.
    const QList<SettingsPreset> presets = m_settings.get(sk::presets);
    for (const SettingsPreset &preset : presets) {
        if (preset.id == m_presetID) {
            m_settings.apply(preset);
            break;
        }
    }
}

void PresetDetailView::closeEditor()
{
    // Only an open editor that has not yet closed saves. The destructor, quit, Back and hide can
    // all reach this, and only the first call counts.
    if (!m_open || m_closed)
        return;
    m_closed = true;
    // Replaced by id, so a preset whose name differs only in case survives the save.
    presetediting::saveBack(m_settings, m_presetID, m_presetName);
    // A previous default other than this preset is looked up by name and applied again. If there
    // was none, or it no longer exists, the edited preset stays applied.
    if (m_previousDefault && *m_previousDefault != m_presetName) {
        const QList<SettingsPreset> presets = m_settings.get(sk::presets);
        for (const SettingsPreset &preset : presets) {
            if (preset.name == *m_previousDefault) {
                m_settings.apply(preset);
                break;
            }
        }
    }
    // closed fires once per editor; MemoryCardSettings answers it by scheduling a refresh.
    Q_EMIT closed();
}

void PresetDetailView::goBack()
{
    // The id is cleared before closing, so the refresh that follows finds no preset to edit and
    // shows the list.
    m_state.setEditPresetID(std::nullopt);
    closeEditor();
}

void PresetDetailView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A window restored from the dock or taskbar shows spontaneously: the editor is still open.
    if (!event->spontaneous())
        openEditor();
}

void PresetDetailView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Minimising hides spontaneously and must not save; a tab change or a closing window does.
    if (!event->spontaneous())
        closeEditor();
}

void PresetDetailView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Only the header's rectangle gets the accent wash; the rest of the view is not painted here.
    painter.fillRect(m_header->geometry(), theme::withOpacity(theme::accentColor(), 0.08));
}
