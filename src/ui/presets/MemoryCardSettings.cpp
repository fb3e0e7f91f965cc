/*
 * Shows the card-copy preset tab. It holds either a scrollable list of presets or, while the app
 * state names an existing preset to edit, that preset's PresetDetailView. Changes to the preset
 * list, the default name or the edit id go through scheduleRefresh, which queues a single refresh.
 * refresh picks the editor or the list, and replaceContent swaps it in while keeping the focus
 * inside the pane. Row controls end in editPreset, apply, deletePreset, exportPreset and
 * importPreset; the new-preset row is toggled by showNewPreset and feeds createPreset.
 */
#include "ui/presets/MemoryCardSettings.h"

#include "app/AppState.h"
#include "model/AppSettings.h"
#include "model/PresetEditing.h"
#include "model/PresetFile.h"
#include "platform/Text.h"
#include "ui/kit/AccentButtonStyle.h"
#include "ui/kit/Accessibility.h"
#include "ui/kit/Dialogs.h"
#include "ui/kit/ObviousFieldChrome.h"
#include "ui/kit/ObviousTextFieldStyle.h"
#include "ui/kit/Symbol.h"
#include "ui/kit/Theme.h"
#include "ui/presets/FormSection.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace sk = settingkeys;

namespace {

// The platform's own accent, which marks the default preset (not the theme's coral).
QColor systemAccent()
{
    return QPalette().color(QPalette::Active, QPalette::Highlight);
}

// A preset's name, with the "DEFAULT" capsule beside it when it is the default; the whole width
// takes clicks.
class PresetNameButton : public QAbstractButton {
public:
    // The name is drawn by paintEvent rather than by a label. The accessible name gets ", default"
    // appended so the badge is heard too. The button expands horizontally, so the row's spare
    // width takes clicks.
    PresetNameButton(const QString &name, bool isDefault, QWidget *parent)
        : QAbstractButton(parent), m_isDefault(isDefault)
    {
        setText(name);
        setFont(theme::systemFont(13, QFont::DemiBold));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setAccessibleName(isDefault ? name + QStringLiteral(", default") : name);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        // The width is the name's advance, plus an 8-pixel gap and the badge when this is the
        // default. The height is the taller of text and badge, plus 6.
        int width = metrics.horizontalAdvance(text());
        if (m_isDefault)
            width += 8 + badgeSize().width();
        return {width, std::max(metrics.height(), badgeSize().height()) + 6};
    }
    // The small minimum width of 40 lets a long name shrink and elide in a narrow row instead of
    // forcing the row wider.
    QSize minimumSizeHint() const override { return {40, sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QFontMetrics metrics(font());
        // Room for the gap and the badge is taken off before eliding, so a long name is cut with
        // an ellipsis and the badge still fits beside it.
        const int reserved = m_isDefault ? 8 + badgeSize().width() : 0;
        const QString name =
            metrics.elidedText(text(), Qt::ElideRight, std::max(0, width() - reserved));
        painter.setFont(font());
        painter.setPen(theme::primaryLabel());
        // The text rectangle is only as wide as the elided name, so the focus underline and the
        // badge both follow the visible text, not the button's full width.
        const QRect textRect(0, 0, metrics.horizontalAdvance(name), height());
        painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, name);
        if (theme::showsFocusRing(this)) {
            painter.setPen(QPen(theme::focusRing(), 2));
            painter.drawLine(QPointF(0, height() - 1), QPointF(textRect.right(), height() - 1));
        }
        if (!m_isDefault)
            return;
        const QSize badge = badgeSize();
        // The badge starts 8 pixels after the text's right edge and is centred vertically in the
        // button's height.
        const QRectF box(textRect.right() + 8, (height() - badge.height()) / 2.0, badge.width(),
                         badge.height());
        painter.fillPath(theme::capsule(box), theme::withOpacity(systemAccent(), 0.25));
        painter.setFont(badgeFont());
        painter.setPen(systemAccent());
        painter.drawText(box, Qt::AlignCenter, QStringLiteral("DEFAULT"));
    }

private:
    static QFont badgeFont() { return theme::systemFont(8, QFont::Bold); }
    static QSize badgeSize()
    {
        const QFontMetrics metrics(badgeFont());
        // The badge is the word's width plus 10 (5 on each side) and the font height plus 4.
        return {metrics.horizontalAdvance(QStringLiteral("DEFAULT")) + 10, metrics.height() + 4};
    }

    bool m_isDefault;
};

// Builds the auto-raised 14-pixel icon buttons of a preset row. They have no text, so the tooltip
// also serves as the accessible name.
QToolButton *iconButton(const QString &symbolName, const QString &tooltip, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setIcon(symbols::icon(symbolName, theme::secondaryLabel()));
    button->setIconSize(QSize(14, 14));
    button->setAutoRaise(true);
    button->setToolTip(tooltip);
    button->setAccessibleName(tooltip);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

void setSecondary(QLabel *label)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, theme::secondaryLabel());
    label->setPalette(palette);
}

} // namespace

QString MemoryCardSettings::helpText()
{
    return QStringLiteral(
        "A preset is a complete card-copy setup: destinations, file types, renaming, time shift, "
        "naming and after-copy actions. Click a preset to adjust its settings. The default "
        "preset is what a freshly inserted card starts with \u2014 each card can still switch "
        "preset on its task.");
}

MemoryCardSettings::MemoryCardSettings(AppSettings &settings, AppState &state,
                                       PresetDetailView::PaneFactory panes, QWidget *parent)
    : QWidget(parent), m_settings(settings), m_state(state), m_panes(std::move(panes))
{
    setObjectName(QStringLiteral("memoryCardSettings"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Only the preset list and the default name affect this view; changes to other keys are
    // ignored rather than rebuilding for nothing.
    connect(&m_settings, &AppSettings::changed, this, [this](const QString &key) {
        if (key == AppSettings::keyName(SettingKey::presets) ||
            key == AppSettings::keyName(SettingKey::activePresetName))
            scheduleRefresh();
    });
    // A change of the edited preset switches between the list and an editor.
    connect(&m_state, &AppState::editPresetIDChanged, this,
            &MemoryCardSettings::scheduleRefresh);
    // The first build is synchronous, so the tab has content as soon as it exists.
    refresh();
}

void MemoryCardSettings::setShowNewPreset(bool show)
{
    // Setting the same value again emits nothing and schedules no rebuild.
    if (show == m_showNewPreset)
        return;
    m_showNewPreset = show;
    Q_EMIT showNewPresetChanged(show);
    scheduleRefresh();
}

void MemoryCardSettings::setNewPresetName(const QString &name)
{
    // Only stores and emits, without a rebuild: the field already shows the text, and rebuilding
    // would recreate the field while it is being typed in.
    if (name == m_newPresetName)
        return;
    m_newPresetName = name;
    Q_EMIT newPresetNameChanged(name);
}

void MemoryCardSettings::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Coming back to the tab after the editor saved: the list, as the presets now stand.
    if (!event->spontaneous())
        refresh();
}

void MemoryCardSettings::scheduleRefresh()
{
    // One redraw for a burst of changes (a save writes several keys), and never from inside the
    // change: an editor saves while its window is being torn down.
    if (m_refreshPending)
        return;
    // The flag is cleared at the start of refresh, so a change that arrives during a refresh
    // queues one more.
    m_refreshPending = true;
    QMetaObject::invokeMethod(this, &MemoryCardSettings::refresh, Qt::QueuedConnection);
}

void MemoryCardSettings::refresh()
{
    m_refreshPending = false;
    const std::optional<QUuid> &id = m_state.editPresetID();
    const QList<SettingsPreset> &presets = m_settings.get(sk::presets);
    // With no edit id, or an id that no preset has (for instance a deleted one), the search yields
    // cend and the list is shown instead.
    const auto edited = id ? std::find_if(presets.cbegin(), presets.cend(),
                                          [&id](const SettingsPreset &p) { return p.id == *id; })
                           : presets.cend();
    if (edited != presets.cend()) {
        // The current editor is kept only if it is for the same preset and has not closed. A
        // closed editor for the same id is replaced by a fresh one, which opens again when shown.
        if (m_editor && m_editor->presetID() == edited->id && !m_editor->isClosed())
            return; // the editor stays as it is
        auto *editor = new PresetDetailView(m_settings, m_state, edited->id, edited->name, m_panes,
                                            this);
        // Closing, whether by going back, hiding or quitting, schedules a refresh so the list
        // returns. With goBack the id change schedules one too, and the pending flag merges both
        // into one.
        connect(editor, &PresetDetailView::closed, this, &MemoryCardSettings::scheduleRefresh);
        // Known before it shows: showing applies the preset, which redraws this pane.
        m_editor = editor;
        replaceContent(editor);
        return;
    }
    // With the list shown there is no editor, so editor() returns null.
    m_editor = nullptr;
    replaceContent(buildList());
}

void MemoryCardSettings::replaceContent(QWidget *content)
{
    // The new content is in place before the old one hides: hiding an open editor saves the
    // preset, which redraws this pane again from inside this call.
    QPointer<QWidget> old = m_content;
    // Focus is checked before the swap, because hiding the old content would move the focus
    // elsewhere.
    const bool hadFocus = old && old->isAncestorOf(window()->focusWidget());
    m_content = content;
    layout()->addWidget(content);
    // A child added to a pane that is already visible must be shown explicitly. In a hidden pane
    // the new content appears when the pane itself is shown.
    if (isVisible())
        content->show();
    if (old) {
        // Deleted later: the old content may hold the button whose click got us here.
        old->hide();
        old->deleteLater();
    }
    // The focus stays in the pane: on what the last action made (the new preset's name field),
    // else on the first control where the focus was in what went.
    QWidget *made = m_focusAfterRefresh.isEmpty()
                        ? nullptr
                        : content->findChild<QWidget *>(m_focusAfterRefresh);
    // The requested name is used once and cleared either way, so a later, unrelated redraw does
    // not move the focus.
    m_focusAfterRefresh.clear();
    if (made && isVisible())
        made->setFocus(Qt::OtherFocusReason);
    else if (hadFocus)
        a11y::focusFirstControl(content);
}

QWidget *MemoryCardSettings::buildList()
{
    auto *scroll = new QScrollArea(this);
    scroll->setFocusPolicy(Qt::NoFocus); // its controls take the focus; it follows them
    scroll->setObjectName(QStringLiteral("presetList"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->viewport()->setAutoFillBackground(false);
    auto *page = new QWidget(scroll);
    page->setAutoFillBackground(false);
    auto *pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(20, 16, 20, 16);

    auto *section = new FormSection(QStringLiteral("Card copy presets"), helpText(), page);
    const QList<SettingsPreset> &presets = m_settings.get(sk::presets);
    // The default is held as a name, so a row is marked default by exact name equality, not by id.
    const std::optional<QString> &active = m_settings.get(sk::activePresetName);
    // An empty list still gets the button row below the hint, so a preset can be created or
    // imported from here.
    if (presets.isEmpty()) {
        auto *empty = new QLabel(
            QStringLiteral("No presets yet. Run the wizard from the home screen, or create one "
                           "here."),
            section);
        empty->setObjectName(QStringLiteral("noPresetsText"));
        empty->setWordWrap(true);
        empty->setFont(theme::systemFont(11));
        setSecondary(empty);
        section->rows()->addWidget(empty);
    }
    for (const SettingsPreset &preset : presets)
        section->rows()->addWidget(buildRow(preset, active && *active == preset.name, section));
    // Only one of the two rows is present: the name form while showNewPreset is set, otherwise the
    // New and Import buttons.
    section->rows()->addWidget(m_showNewPreset ? buildNewPresetRow(section)
                                               : buildButtonRow(section));
    pageLayout->addWidget(section);
    pageLayout->addStretch(1);
    scroll->setWidget(page);
    return scroll;
}

QWidget *MemoryCardSettings::buildRow(const SettingsPreset &preset, bool isDefault,
                                      QWidget *parent)
{
    auto *row = new QWidget(parent);
    row->setObjectName(QStringLiteral("presetRow"));
    // The row carries its preset's name and default flag as dynamic properties besides its
    // widgets.
    row->setProperty("presetName", preset.name);
    row->setProperty("isDefault", isDefault);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 3, 0, 3);
    layout->setSpacing(10);

    auto *name = new PresetNameButton(preset.name, isDefault, row);
    name->setObjectName(QStringLiteral("presetName"));
    // Each lambda holds its own copy of the preset as it was when the list was built. This is
    // enough because the list is rebuilt after every change to the presets.
    connect(name, &QAbstractButton::clicked, this, [this, preset] { editPreset(preset); });
    layout->addWidget(name, 1);

    // The default preset's row has no Make default button; its name shows the badge instead.
    if (!isDefault) {
        auto *makeDefault = new QPushButton(QStringLiteral("Make default"), row);
        makeDefault->setObjectName(QStringLiteral("makeDefault"));
        makeDefault->setFont(theme::systemFont(11));
        makeDefault->setCursor(Qt::PointingHandCursor);
        connect(makeDefault, &QPushButton::clicked, this,
                [this, preset] { m_settings.apply(preset); });
        layout->addWidget(makeDefault);
    }
    auto *edit = iconButton(symbol("pencil"), QStringLiteral("Edit this preset's settings"), row);
    edit->setObjectName(QStringLiteral("editPreset"));
    connect(edit, &QToolButton::clicked, this, [this, preset] { editPreset(preset); });
    layout->addWidget(edit);
    auto *exportButton = iconButton(symbol("square.and.arrow.up"),
                                    QStringLiteral("Export this preset as an XML file"), row);
    exportButton->setObjectName(QStringLiteral("exportPreset"));
    connect(exportButton, &QToolButton::clicked, this, [this, preset] { exportPreset(preset); });
    layout->addWidget(exportButton);
    auto *remove = iconButton(symbol("trash"), QStringLiteral("Delete this preset"), row);
    remove->setObjectName(QStringLiteral("deletePreset"));
    // The preset is deleted at once, with no confirmation step; the settings change redraws the
    // list without it.
    connect(remove, &QToolButton::clicked, this, [this, preset] { m_settings.deletePreset(preset); });
    layout->addWidget(remove);
    return row;
}

QWidget *MemoryCardSettings::buildButtonRow(QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 4, 0, 0);
    auto *create = new AccentButtonStyle(QStringLiteral("New preset…"), false, row);
    create->setObjectName(QStringLiteral("newPreset"));
    create->setSymbolName(symbol("plus"));
    connect(create, &QAbstractButton::clicked, this, [this] {
        // Clears the name, asks the next redraw to focus the name field, and then shows the row,
        // which schedules that redraw.
        setNewPresetName(QString());
        m_focusAfterRefresh = QStringLiteral("newPresetName");
        setShowNewPreset(true);
    });
    layout->addWidget(create);
    auto *import = new AccentButtonStyle(QStringLiteral("Import preset…"), false, row);
    import->setObjectName(QStringLiteral("importPreset"));
    import->setSymbolName(symbol("square.and.arrow.down"));
    import->setToolTip(QStringLiteral("Add a preset from an exported XML file"));
    connect(import, &QAbstractButton::clicked, this, &MemoryCardSettings::importPreset);
    layout->addWidget(import);
    layout->addStretch(1);
    return row;
}

QWidget *MemoryCardSettings::buildNewPresetRow(QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 4, 0, 0);
    layout->setSpacing(8);
    // The field starts from the stored name, so the typed text survives a redraw while the row
    // stays open.
    auto *field = new QLineEdit(m_newPresetName);
    field->setObjectName(QStringLiteral("newPresetName"));
    field->setPlaceholderText(QStringLiteral("New preset name (e.g. Wedding)"));
    field->setAccessibleName(QStringLiteral("New preset name"));
    layout->addWidget(ObviousTextFieldStyle::apply(field, row), 1);
    auto *create = new AccentButtonStyle(QStringLiteral("Create"), true, row);
    create->setObjectName(QStringLiteral("createPreset"));
    auto *cancel = new AccentButtonStyle(QStringLiteral("Cancel"), false, row);
    cancel->setObjectName(QStringLiteral("cancelNewPreset"));
    layout->addWidget(create);
    layout->addWidget(cancel);

    const auto updateCreate = [this, create] {
        // Create is enabled only when the name has a non-whitespace character; for example, "  "
        // leaves it disabled.
        create->setEnabled(!text::trimWhitespace(m_newPresetName).isEmpty());
    };
    updateCreate();
    // The text goes into m_newPresetName first, because both updateCreate and createPreset read
    // the member, not the field.
    connect(field, &QLineEdit::textChanged, this, [this, updateCreate](const QString &text) {
        setNewPresetName(text);
        updateCreate();
    });
    // Return and Create both lead to createPreset, which itself refuses a blank name even though
    // the button is disabled for one.
    connect(field, &QLineEdit::returnPressed, this, &MemoryCardSettings::createPreset);
    connect(create, &QAbstractButton::clicked, this, &MemoryCardSettings::createPreset);
    connect(cancel, &QAbstractButton::clicked, this, [this] {
        // Once the row closes, the focus goes back to the New preset button in the rebuilt list.
        m_focusAfterRefresh = QStringLiteral("newPreset");
        setShowNewPreset(false);
    });
    return row;
}

void MemoryCardSettings::editPreset(const SettingsPreset &preset)
{
    // Only the state changes here; its editPresetIDChanged signal schedules the refresh that swaps
    // in the editor.
    m_state.setEditPresetID(preset.id);
}

void MemoryCardSettings::createPreset()
{
    // The new preset is found afterwards by the name this call returns, not by the text as typed.
    const std::optional<QString> stored = presetediting::createPreset(m_settings, m_newPresetName);
    if (!stored)
        return; // blank: the row stays open
    setShowNewPreset(false);
    const QList<SettingsPreset> &presets = m_settings.get(sk::presets);
    // If no preset has the returned name, no editor opens and the list simply redraws with the row
    // closed.
    for (const SettingsPreset &preset : presets) {
        if (preset.name == *stored) {
            editPreset(preset);
            return;
        }
    }
}

void MemoryCardSettings::exportPreset(const SettingsPreset &preset)
{
    Dialogs::FilePanel panel;
    panel.title = QStringLiteral("Export preset");
    // A slash would make the suggestion a path.
    panel.suggestedName = QString(preset.name).replace(u'/', u'-') + QStringLiteral(".xml");
    panel.nameFilters = {QStringLiteral("XML files (*.xml)")};
    // The callback checks this guard, so a pane deleted before the panel answers does nothing.
    QPointer<MemoryCardSettings> self(this);
    Dialogs::current().saveFile(this, panel, [self, preset](std::optional<QString> path) {
        // A cancelled panel gives no path or an empty one; either case does nothing.
        if (!self || !path || path->isEmpty())
            return;
        // write returns an error message on failure and nothing on success, so only a failure
        // shows the alert.
        const std::optional<QString> error = presetfile::write(preset, *path);
        if (!error)
            return;
        Dialogs::Alert alert;
        alert.text = QStringLiteral("Couldn't export the preset");
        alert.informativeText = *error;
        alert.style = Dialogs::AlertStyle::Warning;
        Dialogs::current().alert(self, alert, [](int) {});
    });
}

void MemoryCardSettings::importPreset()
{
    Dialogs::FilePanel panel;
    panel.title = QStringLiteral("Import preset");
    panel.nameFilters = {QStringLiteral("XML files (*.xml)")};
    QPointer<MemoryCardSettings> self(this);
    Dialogs::current().openFile(this, panel, [self](std::optional<QString> path) {
        if (!self || !path || path->isEmpty())
            return;
        // Every file that fails to decode gets the same warning; the specific reason is not shown.
        const auto decoded = presetfile::read(*path);
        if (!decoded) {
            Dialogs::Alert alert;
            alert.text = QStringLiteral("Couldn't import the preset");
            alert.informativeText =
                QStringLiteral("That file doesn't look like a Tarnwick Copy preset export.");
            alert.style = Dialogs::AlertStyle::Warning;
            Dialogs::current().alert(self, alert, [](int) {});
            return;
        }
        // The import goes through the settings, so any change it makes to the presets redraws the
        // list through the settings signal.
        presetfile::addImported(self->m_settings, *decoded, *path);
    });
}
