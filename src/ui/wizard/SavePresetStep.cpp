/*
 * Builds the wizard's final page and performs the save. The page has a preset-name field mirrored
 * both ways with WizardState::presetName and a SummaryCard that derives its rows from summaryRows
 * again on every settings change and on a change of the Lightroom switch in the defaults.
 * saveAndFinish stores the preset under the trimmed name, then checks the defaults store for a
 * write error: on failure it shows a warning and leaves the wizard open, otherwise it applies the
 * default destination and dismisses.
 */
#include "ui/wizard/SavePresetStep.h"

#include "ui/wizard/AfterCopyStep.h"
#include "ui/wizard/SetupWizardView.h"
#include "ui/wizard/WizardComponents.h"
#include "ui/wizard/WizardState.h"
#include "ui/wizard/WizardSteps.h"

#include "app/AppState.h"
#include "model/AppSettings.h"
#include "platform/DefaultsStore.h"
#include "platform/Text.h"
#include "ui/kit/Dialogs.h"
#include "ui/kit/ElidedLabel.h"
#include "ui/kit/Formatters.h"
#include "ui/kit/GlassCard.h"
#include "ui/kit/ObviousFieldChrome.h"
#include "ui/kit/ObviousTextFieldStyle.h"
#include "ui/kit/Symbol.h"
#include "ui/kit/SymbolView.h"
#include "ui/kit/Theme.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace wizard {

namespace sk = settingkeys;

// Phrases appear in a fixed order; the Lightroom phrase needs the feature on and a mode of "shoot"
// or "master", any other mode adds nothing. With only eject and notify on, the result is "eject ·
// notify".
QString afterCopySummary(const AppSettings &settings)
{
    QStringList actions;
    if (settings.get(sk::afterCopyOpenFinder))
        actions << QStringLiteral("open file manager");
    if (settings.get(sk::afterCopyEject))
        actions << QStringLiteral("eject");
    if (settings.get(sk::afterCopyNotify))
        actions << QStringLiteral("notify");
    if (settings.get(sk::afterCopyDeleteOriginals))
        actions << QStringLiteral("delete originals");
    if (lightroomFeatureEnabled(settings)) {
        const QString mode = settings.get(sk::lightroomMode);
        if (mode == QStringLiteral("shoot"))
            actions << QStringLiteral("Lightroom catalogue per shoot");
        else if (mode == QStringLiteral("master"))
            actions << QStringLiteral("Lightroom master catalogue");
    }
    if (settings.get(sk::autoStartCopy))
        actions << QStringLiteral("auto-start");
    if (actions.isEmpty())
        return QStringLiteral("no after-copy actions");
    return actions.join(QStringLiteral(" · "));
}

QList<SummaryRow> summaryRows(const AppSettings &settings)
{
    QList<SummaryRow> rows;
    // The destination row is always present; an empty path reads "No destination".
    const QString destination = settings.get(sk::destinationPath);
    rows.append({symbol("externaldrive.fill"),
                 destination.isEmpty() ? QStringLiteral("No destination")
                                       : abbreviatedPath(destination)});

    const QStringList mirrors = settings.get(sk::extraDestinations);
    if (!mirrors.isEmpty())
        rows.append({symbol("externaldrive.fill.badge.plus"),
                     QStringLiteral("%1 mirror destination(s)").arg(mirrors.size())});

    // The files row is always present: extension count, concurrent files and the verify mode's
    // display name.
    rows.append({symbol("doc.on.doc"),
                 QStringLiteral("%1 file types · %2 at a time · verified by %3")
                     .arg(settings.get(sk::allowedExtensions).size())
                     .arg(settings.get(sk::concurrentFiles))
                     .arg(displayName(settings.get(sk::verifyMode)))});

    rows.append({symbol("sparkles"), QStringLiteral("Naming: %1 · %2")
                                         .arg(displayName(settings.get(sk::namingEngine)),
                                              settings.get(sk::folderNameTemplate))});

    const QStringList types = settings.get(sk::shootTypes);
    if (!types.isEmpty())
        rows.append({symbol("tag"), QStringLiteral("Types: ") + types.join(QStringLiteral(", "))});

    const QList<ICSFeed> feeds = settings.get(sk::icsFeeds);
    // The desktop calendar wins: while useEventKit is on, the row reads "Desktop calendar" even
    // when feeds exist; with neither, no calendar row is added.
    if (settings.get(sk::useEventKit)) {
        rows.append({symbol("calendar"), QStringLiteral("Desktop calendar")});
    } else if (!feeds.isEmpty()) {
        QStringList names;
        for (const ICSFeed &feed : feeds)
            names << feed.name;
        rows.append({symbol("calendar"), names.join(QStringLiteral(", "))});
    }

    if (settings.get(sk::renameEnabled))
        rows.append({symbol("pencil"), QStringLiteral("Rename: ") + settings.get(sk::renamePattern)});

    // The after-copy row always comes last.
    rows.append({symbol("checkmark.seal"), afterCopySummary(settings)});
    return rows;
}

namespace {

// The icon sits in a fixed 16-pixel frame so every row's text starts at the same x whatever the
// symbol's width; the text takes the rest and is elided.
QWidget *summaryRow(const SummaryRow &row, QWidget *parent)
{
    auto *line = new QWidget(parent);
    line->setObjectName(QStringLiteral("summaryRow"));
    auto *layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto *icon = new SymbolView(row.symbol, 12, theme::accentColor(), line);
    auto *iconFrame = new QHBoxLayout;
    iconFrame->setContentsMargins(0, 0, 0, 0);
    iconFrame->addWidget(icon, 0, Qt::AlignCenter);
    auto *frame = new QWidget(line);
    frame->setFixedWidth(16);
    frame->setLayout(iconFrame);
    layout->addWidget(frame, 0, Qt::AlignVCenter);
    auto *text = new ElidedLabel(row.text, line);
    text->setObjectName(QStringLiteral("summaryText"));
    text->setFont(theme::systemFont(12));
    layout->addWidget(text, 1, Qt::AlignVCenter);
    return line;
}

// The summary card: the caption over the rows, rebuilt whenever a setting changes.
class SummaryCard : public GlassCard {
public:
    SummaryCard(AppSettings &settings, QWidget *parent) : GlassCard(parent), m_settings(settings)
    {
        setObjectName(QStringLiteral("summaryCard"));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(14, 14, 14, 14);
        column->setSpacing(8);
        column->addWidget(sectionCaption(QStringLiteral("Summary"), this));
        m_rows = new QVBoxLayout;
        m_rows->setSpacing(5);
        column->addLayout(m_rows);
        rebuild();
        // Any settings key rebuilds the whole list, not only the keys the rows read.
        connect(&settings, &AppSettings::changed, this, [this] { rebuild(); });
        // The Lightroom switch lives in the defaults only.
        connect(&settings.defaults(), &DefaultsStore::changed, this, [this](const QString &key) {
            if (key == sk::lightroomFeatureEnabled)
                rebuild();
        });
    }

private:
    void rebuild()
    {
        // Each item is taken out of the layout and both its widget and the item itself are
        // deleted, leaving the layout empty before the rows are added again.
        while (QLayoutItem *item = m_rows->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        for (const SummaryRow &row : summaryRows(m_settings))
            m_rows->addWidget(summaryRow(row, this));
    }

    AppSettings &m_settings;
    QVBoxLayout *m_rows = nullptr;
};

// The wizard sheet this context belongs to, as the parent of its alerts; none when the context
// is used without a sheet.
QWidget *sheetOf(const WizardContext &context)
{
    // A sheet is matched by the identity of its state object, not by content; the first top-level
    // window that matches is used.
    for (QWidget *window : QApplication::topLevelWidgets()) {
        auto *sheet = qobject_cast<SetupWizardView *>(window);
        if (sheet && &sheet->wizardState() == &context.state)
            return sheet;
    }
    return nullptr;
}

} // namespace

QWidget *makeSavePresetPage(WizardContext &context)
{
    auto *page = new QWidget;
    QVBoxLayout *column = pageColumn(page, 16);
    column->addWidget(wrappedText(
        QStringLiteral("Give this setup a name. You can save more presets later — like "
                       "\"Wedding\", \"Portrait\" or \"Video\" — and switch between them from the "
                       "dropdown on each copy task."),
        13, true, page));

    WizardState &state = context.state;
    // The field starts from the state's name, so returning to this step keeps what was typed.
    auto *field = new QLineEdit(state.presetName);
    field->setObjectName(QStringLiteral("presetName"));
    field->setPlaceholderText(QStringLiteral("Preset name"));
    field->setAccessibleName(QStringLiteral("Preset name"));
    field->setFont(theme::systemFont(14));
    ObviousFieldChrome *chrome = ObviousTextFieldStyle::apply(field, page);
    chrome->setFixedWidth(260);
    column->addWidget(chrome);
    QObject::connect(field, &QLineEdit::textChanged, page, [&state](const QString &typed) {
        if (state.presetName == typed)
            return;
        state.presetName = typed;
        state.notify();
    });
    // The field is the context object, and it is set only on a real difference, so the field's own
    // edits do not echo back into it.
    QObject::connect(&state, &WizardState::changed, field, [&state, field] {
        if (field->text() != state.presetName)
            field->setText(state.presetName);
    });

    column->addWidget(new SummaryCard(context.settings, page));
    // Room the wrapped texts do not take stays below them.
    column->addStretch(1);
    return page;
}

bool saveAndFinish(WizardContext &context)
{
    // The name is trimmed before saving and before it appears in the alert: "  Wedding " is saved
    // as "Wedding".
    const QString name = text::trimWhitespace(context.state.presetName);
    context.settings.savePreset(name);
    // The settings object keeps the preset in memory either way; the wizard closes only once it
    // is in the settings file, so a preset is never lost silently at the next start.
    const QString failure = context.settings.defaults().writeError();
    if (!failure.isEmpty()) {
        Dialogs::Alert alert;
        alert.text = QStringLiteral("“%1” could not be saved").arg(name);
        alert.informativeText =
            QStringLiteral("Tarnwick Copy %1. The setup stays open: once the settings file can be "
                           "written, press Save & Finish again.")
                .arg(failure);
        alert.style = Dialogs::AlertStyle::Warning;
        // The alert's reply is ignored; returning false is what keeps the wizard open. sheetOf
        // gives null when no sheet holds this state.
        Dialogs::current().alert(sheetOf(context), alert, [](int) {});
        return false;
    }
    // The default destination is applied only after a successful write, and before the sheet is
    // dismissed.
    context.appState.applyDefaultDestination();
    context.dismiss();
    return true;
}

} // namespace wizard
