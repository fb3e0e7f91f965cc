/*
 * Builds the Naming pane as three sections stacked in a scrolling column, with each control bound
 * to a settings key so the pane both writes and follows the live settings. The constructor creates
 * the sections first, because they set the member pointers (help dot, confirmed row, field and
 * type lists) that rebuildFields, rebuildTypes and refresh then fill or adjust. Three follow
 * subscriptions tie key changes to those methods: a change to namingFields rebuilds the field rows
 * and also refreshes the help text, while shootTypes only rebuilds the type rows. The static
 * helpers let other screens add shoot types and build the same help text without a pane.
 */
#include "ui/settings/NamingSettings.h"

#include "model/AppSettings.h"
#include "model/SettingsSummaries.h"
#include "platform/Text.h"
#include "ui/kit/AccentButtonStyle.h"
#include "ui/kit/ExcludedCharacterPills.h"
#include "ui/kit/InfoDot.h"
#include "ui/kit/Theme.h"
#include "ui/settings/SettingsRows.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

using settingsui::Section;
using settingsui::SettingToggle;
namespace sk = settingkeys;

namespace {

// Maps an engine to its picker text; off, and any value outside the switch, falls through to the
// "Off" text after it.
QString engineText(NamingEngine engine)
{
    switch (engine) {
    case NamingEngine::automatic:
        return QStringLiteral("Automatic (best available)");
    case NamingEngine::onDevice:
        return QStringLiteral("Apple on-device AI");
    case NamingEngine::claude:
        return QStringLiteral("Claude API");
    case NamingEngine::off:
        break;
    }
    return QStringLiteral("Off (no AI suggestions)");
}

} // namespace

NamingSettings::NamingSettings(AppSettings &settings, QWidget *parent)
    : QWidget(parent), m_settings(settings)
{
    setObjectName(QStringLiteral("namingPane"));
    auto *column = new settingsui::PaneColumn;
    // The sections go in at indices 0 to 2, ahead of the stretch that PaneColumn's constructor
    // adds, so they stay at the top of the column.
    column->column()->insertWidget(0, excludedSection());
    column->column()->insertWidget(1, folderSection());
    column->column()->insertWidget(2, typesSection());
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(settingsui::scrolling(column, this));
    // refresh depends on namePatternIndex for the confirmed row and on namingFields for the help
    // text; rebuildFields follows namingFields separately, so a field change runs both.
    settingsui::follow(m_settings, this, {SettingKey::namePatternIndex, SettingKey::namingFields},
                       [this] { refresh(); });
    settingsui::follow(m_settings, this, {SettingKey::namingFields}, [this] { rebuildFields(); });
    settingsui::follow(m_settings, this, {SettingKey::shootTypes}, [this] { rebuildTypes(); });
    // The first fill runs once here, after all sections exist, because follow only reacts to later
    // changes.
    rebuildFields();
    rebuildTypes();
    refresh();
}

QString NamingSettings::namingFieldTokenHelp(const QList<NamingField> &fields)
{
    return settingssummaries::namingFieldTokenSummary(fields);
}

QString NamingSettings::tokenHelp(const QList<NamingField> &fields)
{
    return QStringLiteral("Tokens: {name} = client name from your calendar, {date} = shoot date, "
                          "{type} = matched shoot type") +
           namingFieldTokenHelp(fields) +
           QStringLiteral(". Example: \"{date} {name} {type}\" → 2026-07-12 Sarah & James Wedding");
}

QWidget *NamingSettings::excludedSection()
{
    auto *section = new Section(
        QStringLiteral("Excluded characters"),
        QStringLiteral("These characters are removed from calendar-derived names before they "
                       "become folder names (Sarah & James O'Brien → Sarah James OBrien). Dates "
                       "and template separators are never touched."));
    section->addRow(new ExcludedCharacterPills(m_settings, section));
    return section;
}

QWidget *NamingSettings::folderSection()
{
    auto *section = new Section(QStringLiteral("Folder naming"),
                                tokenHelp(m_settings.get(sk::namingFields)));
    // findChild returns the first InfoDot under the section, and at this point only the header
    // exists, so this is the header's dot, or null if none was made. The lookup must stay before
    // the rows are added, because the confirmed-booking toggle carries its own InfoDot.
    m_tokenHelp = section->findChild<InfoDot *>();
    auto *engine = new QComboBox(section);
    engine->setObjectName(QStringLiteral("namingEngine"));
    // Each item's data is the engine's raw value, which showEngine and the activated handler use
    // to map between index and setting.
    for (NamingEngine value : allNamingEngines())
        engine->addItem(engineText(value), rawValue(value));
    auto showEngine = [this, engine] {
        // findData gives -1 for a stored value that matches no item, which leaves the picker with
        // no selection.
        engine->setCurrentIndex(engine->findData(rawValue(m_settings.get(sk::namingEngine))));
    };
    showEngine();
    // activated fires only on user choices, not on setCurrentIndex from showEngine, so following
    // the key never loops back into a write; a raw value that does not parse is dropped.
    connect(engine, &QComboBox::activated, this, [this, engine](int index) {
        if (auto value = namingEngineFromRawValue(engine->itemData(index).toString()))
            m_settings.set(sk::namingEngine, *value);
    });
    settingsui::follow(m_settings, engine, {SettingKey::namingEngine}, showEngine);
    section->addRow(settingsui::labelledRow(QStringLiteral("AI engine"), engine, section));

    QLineEdit *templateField = settingsui::boundLineEdit(
        m_settings, sk::folderNameTemplate, QStringLiteral("Folder name template"), nullptr);
    // What goes into the row is the chrome that framed returns, not the bare field, and its width
    // is fixed at 240.
    QWidget *chrome = settingsui::framed(templateField, section);
    chrome->setFixedWidth(240);
    section->addRow(
        settingsui::labelledRow(QStringLiteral("Folder name template"), chrome, section));

    // The toggle writes namePatternConfirmed itself; refresh decides whether the row is shown at
    // all.
    m_confirmedRow = new SettingToggle(
        m_settings, sk::namePatternConfirmed,
        QStringLiteral("Use the confirmed booking pattern without AI (when it matches)"),
        QStringLiteral("Confirmed in the wizard: the client's name is read straight from its "
                       "position in the booking — instant and free. The AI only runs for bookings "
                       "that don't fit the pattern."));
    section->addRow(m_confirmedRow);
    // Rows 6 apart, filled by rebuildFields.
    m_fields = settingsui::rowList(6, section);
    section->addRow(m_fields);
    return section;
}

QWidget *NamingSettings::typesSection()
{
    auto *section = new Section(
        QStringLiteral("Shoot types"),
        QStringLiteral("When a booking matches one of these, the {type} token in the template "
                       "becomes that word. Leave the list empty to skip type detection."));
    m_types = settingsui::rowList(4, section);
    section->addRow(m_types);
    m_newShootType = settingsui::entryField(
        QStringLiteral("newShootType"),
        QStringLiteral("Add a type (e.g. Wedding, Engagement, Babyface)"));
    // Starts disabled because the field starts empty; the textChanged handler enables it once the
    // trimmed text is not blank.
    m_addType = new AccentButtonStyle(QStringLiteral("Add"), false);
    m_addType->setObjectName(QStringLiteral("addShootType"));
    m_addType->setEnabled(false);
    section->addRow(settingsui::entryRow(m_newShootType, m_addType, section));
    // Return and the button share addShootType, whose static helper refuses blank or duplicate
    // text, so Return on a blank field changes nothing even while the button is off.
    connect(m_newShootType, &QLineEdit::returnPressed, this, &NamingSettings::addShootType);
    connect(m_addType, &QAbstractButton::clicked, this, &NamingSettings::addShootType);
    connect(m_newShootType, &QLineEdit::textChanged, this, [this] {
        m_addType->setEnabled(!text::trimWhitespace(m_newShootType->text()).isEmpty());
    });
    return section;
}

void NamingSettings::rebuildFields()
{
    // clearRows hides the old rows and deletes them later, which lets this run from a trash click
    // inside one of those rows.
    settingsui::clearRows(m_fields);
    const QList<NamingField> fields = m_settings.get(sk::namingFields);
    for (const NamingField &field : fields) {
        auto *row = new QWidget(m_fields);
        row->setObjectName(QStringLiteral("namingFieldRow"));
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        // A field labelled "Venue" shows as {venue}.
        auto *token = new QLabel(u'{' + field.label.toLower() + u'}', row);
        token->setFont(theme::systemFont(12, QFont::Medium, theme::FontDesign::Monospaced));
        texts->addWidget(token);
        auto *from = new InfoDot(QStringLiteral("from \"") + field.example + u'"', row);
        from->setAccessibleName(QStringLiteral("Example of ") + token->text());
        texts->addWidget(from);
        layout->addLayout(texts);
        layout->addStretch(1);
        QToolButton *trash =
            settingsui::trashButton(QStringLiteral("Remove ") + token->text(), row);
        // The handler captures the field's id by value rather than its position, so it still finds
        // the right entry after the list changes. removingAll drops every field with that id, and
        // the write then triggers rebuildFields and refresh through follow.
        const QUuid id = field.id;
        connect(trash, &QToolButton::clicked, this, [this, id] {
            m_settings.set(sk::namingFields,
                           settingsui::removingAll(m_settings.get(sk::namingFields),
                                                   [&id](const NamingField &f) {
                                                       return f.id == id;
                                                   }));
        });
        layout->addWidget(trash);
        m_fields->layout()->addWidget(row);
    }
    // Hidden while there are no fields, so an empty list takes no space in the section.
    m_fields->setVisible(!fields.isEmpty());
}

void NamingSettings::rebuildTypes()
{
    // Each type gets a row whose trash button removes every equal entry, and that write brings
    // this rebuild back through follow.
    settingsui::showRemovableEntries(m_settings, sk::shootTypes, m_types,
                                     QStringLiteral("shootTypeRow"));
}

// Example: "  wedding " trims to "wedding", which is refused while "Wedding" is listed because the
// check ignores case; an accepted entry keeps the case it was typed in.
bool NamingSettings::addTypedShootType(AppSettings &settings, const QString &typed)
{
    const QString candidate = text::trimWhitespace(typed);
    QStringList list = settings.get(sk::shootTypes);
    if (candidate.isEmpty() || list.contains(candidate, Qt::CaseInsensitive))
        return false;
    list.append(candidate);
    settings.set(sk::shootTypes, list);
    return true;
}

void NamingSettings::addShootType()
{
    // The field is cleared only when something was added, so refused text stays in place for
    // editing.
    if (addTypedShootType(m_settings, m_newShootType->text()))
        m_newShootType->clear();
}

void NamingSettings::refresh()
{
    // The confirmed toggle shows only for a namePatternIndex of zero or more; any negative index
    // hides it.
    m_confirmedRow->setVisible(m_settings.get(sk::namePatternIndex) >= 0);
    // m_tokenHelp is null when the header made no dot; otherwise its text is rebuilt so that new
    // field tokens appear.
    if (m_tokenHelp)
        m_tokenHelp->setText(tokenHelp(m_settings.get(sk::namingFields)));
}
