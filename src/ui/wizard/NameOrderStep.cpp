/*
 * Turns the wizard's enabled booking items into ordered folder-name parts and shows them as rows
 * the user can reorder or drop, with a live preview. buildNameParts reads the booking items and
 * writes the custom naming fields, the name's place in a booking, the folder-name template and the
 * shoot types into the settings. It also merges the result into state.nameParts, keeping the
 * user's order. The page listens to the state's changed signal and to the exclusion settings. Its
 * row buttons call moveNamePart or removeNamePart, which edit the state and notify, and that
 * notification drives the page's next refresh.
 */
#include "model/AppSettings.h"
#include "naming/NamingService.h"
#include "platform/Text.h"
#include "ui/kit/ElidedLabel.h"
#include "ui/kit/GlassCard.h"
#include "ui/kit/Symbol.h"
#include "ui/kit/Theme.h"
#include "ui/settings/NamingSettings.h"
#include "ui/settings/SettingsRows.h"
#include "ui/wizard/BookingItems.h"
#include "ui/wizard/NameParts.h"
#include "ui/wizard/NameStepWidgets.h"
#include "ui/wizard/WizardComponents.h"
#include "ui/wizard/WizardState.h"
#include "ui/wizard/WizardSteps.h"

#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace wizard {

namespace sk = settingkeys;

// The token is the trimmed, lower-cased label in braces, so " Name " gives "{name}". A blank label
// gives none, and callers skip that item.
std::optional<QString> tokenForLabel(const QString &label)
{
    const QString key = text::trimWhitespace(label).toLower();
    if (key.isEmpty())
        return std::nullopt;
    return QLatin1Char('{') + key + QLatin1Char('}');
}

// Parts still built keep their earlier order but take the fresh copy, with its new label, example
// and id. Parts no longer built are dropped. New ones follow in built order. Previous
// {date},{name} with built {name},{type},{date} gives {date},{name},{type}.
QList<NamePart> mergedNameParts(const QList<NamePart> &previous, const QList<NamePart> &built)
{
    // The first built part with this token, or null when the token is no longer built.
    const auto builtWithToken = [&built](const QString &token) -> const NamePart * {
        for (const NamePart &part : built)
            if (part.token == token)
                return &part;
        return nullptr;
    };
    QList<NamePart> merged;
    QStringList kept;
    for (const NamePart &old : previous) {
        // `kept` stops a token that appears twice in the previous list from being added twice.
        if (const NamePart *fresh = builtWithToken(old.token); fresh && !kept.contains(old.token)) {
            merged.append(*fresh);
            kept.append(old.token);
        }
    }
    for (const NamePart &part : built)
        if (!kept.contains(part.token))
            merged.append(part);
    return merged;
}

// Rebuilds the parts from scratch on each call; the settings it writes replace what earlier calls
// stored.
void buildNameParts(WizardContext &context)
{
    WizardState &state = context.state;
    AppSettings &settings = context.settings;
    // Unique labels first, so each piece gets a token of its own.
    disambiguateLabels(state.bookingItems);
    // May be empty; the date example then falls back to the context's current time.
    const std::optional<ShootEvent> booking = state.currentCandidate();

    QList<NamePart> built;
    QList<NamingField> fields;
    for (const BookingItem &item : std::as_const(state.bookingItems)) {
        if (!item.enabled)
            continue;
        const std::optional<QString> token = tokenForLabel(item.label);
        if (!token)
            continue;
        NamePart part;
        part.token = *token;
        // Only {name}, {date} and {type} get fixed labels. Any other token becomes a custom naming
        // field.
        if (*token == QStringLiteral("{name}")) {
            part.label = QStringLiteral("Name");
            part.example = NamingService::cleanFolderName(item.text);
        } else if (*token == QStringLiteral("{date}")) {
            part.label = QStringLiteral("Date");
            part.example = dayFormatter(booking ? booking->start : context.now());
        } else if (*token == QStringLiteral("{type}")) {
            part.label = QStringLiteral("Type");
            // The matched shoot type wins over the item's own text when the booking matches one.
            part.example = matchedShootType(booking).value_or(item.text);
        } else {
            // A custom detail: the naming service finds it in later bookings by where it sat.
            NamingField field;
            field.label = text::trimWhitespace(item.label);
            field.example = item.text;
            // Source and segment index are copied only when the item has them; otherwise the field
            // keeps its defaults.
            if (!item.source.isEmpty())
                field.source = item.source;
            if (item.segmentIndex)
                field.segmentIndex = *item.segmentIndex;
            fields.append(field);
            part.label = field.label;
            part.example = item.text;
        }
        // Only the first part per token goes into the built list.
        const bool tokenTaken = std::any_of(
            built.cbegin(), built.cend(), [&](const NamePart &p) { return p.token == part.token; });
        if (!tokenTaken)
            built.append(part);
    }
    // Replaces the stored fields wholesale, so with no custom items the stored list becomes empty.
    settings.set(sk::namingFields, fields);

    // Where the client's name sits in a booking; a changed place must be confirmed again.
    for (const BookingItem &item : std::as_const(state.bookingItems)) {
        // Only the first enabled item labelled "Name", in any case, is looked at; the loop breaks
        // after it even when nothing changes.
        if (!item.enabled || item.label.compare(QStringLiteral("Name"), Qt::CaseInsensitive) != 0)
            continue;
        // The place is rewritten only when the item has both a source and an index and either
        // differs from the stored one. That rewrite resets the confirmation.
        if (!item.source.isEmpty() && item.segmentIndex &&
            (settings.get(sk::namePatternSource) != item.source ||
             settings.get(sk::namePatternIndex) != *item.segmentIndex)) {
            settings.set(sk::namePatternSource, item.source);
            settings.set(sk::namePatternIndex, *item.segmentIndex);
            settings.set(sk::namePatternConfirmed, false);
        }
        break;
    }

    state.nameParts = mergedNameParts(state.nameParts, built);
    // The template follows the merged order, not the build order.
    settings.set(sk::folderNameTemplate, folderNameTemplate(state.nameParts));

    // A matched type is added only when a type item is enabled, and only when no stored type
    // matches it case-insensitively.
    if (hasEnabledTypeItem(state.bookingItems)) {
        if (const std::optional<QString> type = matchedShootType(booking)) {
            QStringList types = settings.get(sk::shootTypes);
            if (!types.contains(*type, Qt::CaseInsensitive)) {
                types.append(*type);
                settings.set(sk::shootTypes, types);
            }
        }
    }
}

// When the typed type is not added, the text stays and nothing is notified.
void addShootType(WizardContext &context)
{
    WizardState &state = context.state;
    if (!NamingSettings::addTypedShootType(context.settings, state.newTypeText))
        return;
    state.newTypeText.clear();
    state.notify();
}

// Swaps the part with its neighbour at position + offset. Position 2 with offset -1 swaps parts 2
// and 1. Out-of-range positions do nothing and send no notification.
void moveNamePart(WizardContext &context, int position, int offset)
{
    QList<NamePart> &parts = context.state.nameParts;
    const int target = position + offset;
    if (position < 0 || position >= parts.size() || target < 0 || target >= parts.size())
        return;
    parts.swapItemsAt(position, target);
    context.state.notify();
}

// Besides dropping the part, disables every enabled booking item whose label maps to its token, so
// the next buildNameParts does not bring it back.
void removeNamePart(WizardContext &context, int position)
{
    WizardState &state = context.state;
    if (position < 0 || position >= state.nameParts.size())
        return;
    const QString token = state.nameParts.at(position).token;
    for (BookingItem &item : state.bookingItems)
        if (item.enabled && tokenForLabel(item.label) == token)
            item.enabled = false;

    const QList<NamingField> fields = context.settings.get(sk::namingFields);
    // Removes each stored field whose lower-cased label in braces equals the removed token.
    context.settings.set(
        sk::namingFields, settingsui::removingAll(fields, [&token](const NamingField &field) {
            return QLatin1Char('{') + field.label.toLower() + QLatin1Char('}') == token;
        }));
    state.nameParts.removeAt(position);
    state.notify();
}

// With no parts, the name is the formatted day of the booking's start, or of now. Otherwise each
// example is joined with " - ", for example "Anna - Wedding".
QString namePreview(const QList<NamePart> &parts, const std::optional<ShootEvent> &booking,
                    const QDateTime &now, const NameExclusions &exclusions)
{
    if (parts.isEmpty())
        return dayFormatter(booking ? booking->start : now);
    QStringList values;
    for (const NamePart &part : parts)
        values.append(part.token == QStringLiteral("{date}")
                          ? part.example
                          : NamingService::withoutExclusions(part.example, exclusions));
    return values.join(QStringLiteral(" - "));
}

QString namePreview(const WizardContext &context)
{
    // The exclusions come from the settings' defaults.
    return namePreview(context.state.nameParts, context.state.currentCandidate(), context.now(),
                       NameExclusions::fromDefaults(context.settings.defaults()));
}

namespace {

// A flat, tab-focusable icon button with a 13-pixel icon; the object name lets styles and lookups
// find it.
QToolButton *rowButton(const QString &symbolName, const QColor &tint, const QString &name,
                       QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setAutoRaise(true);
    button->setIcon(symbols::icon(symbolName, tint));
    button->setIconSize(QSize(13, 13));
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

// One part of the folder name: its place, its label over the booking's example, and the buttons
// that move and remove it.
class NamePartRow : public GlassCard {
public:
    explicit NamePartRow(QWidget *parent) : GlassCard(parent)
    {
        setObjectName(QStringLiteral("namePartRow"));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(12, 8, 12, 8);
        row->setSpacing(12);

        m_position = new QLabel(this);
        m_position->setObjectName(QStringLiteral("position"));
        m_position->setFont(theme::systemFont(12, QFont::Bold, theme::FontDesign::Monospaced));
        QPalette accent = m_position->palette();
        accent.setColor(QPalette::WindowText, theme::accentColor());
        m_position->setPalette(accent);
        // A fixed width keeps the labels of every row lined up whatever the position number.
        m_position->setFixedWidth(16);
        m_position->setAlignment(Qt::AlignCenter);
        row->addWidget(m_position);

        auto *texts = new QVBoxLayout;
        texts->setSpacing(1);
        m_label = new QLabel(this);
        m_label->setObjectName(QStringLiteral("partLabel"));
        m_label->setTextFormat(Qt::PlainText);
        m_label->setFont(theme::systemFont(12.5, QFont::DemiBold));
        texts->addWidget(m_label);
        m_example = new ElidedLabel(QString(), this);
        m_example->setElideMode(Qt::ElideRight);
        m_example->setTextFormat(Qt::PlainText);
        m_example->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        // The ignored horizontal size policy lets a long example elide instead of widening the
        // row.
        m_example->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        m_example->setObjectName(QStringLiteral("partExample"));
        m_example->setFont(theme::systemFont(11));
        QPalette secondary = m_example->palette();
        secondary.setColor(QPalette::WindowText, theme::secondaryLabel());
        m_example->setPalette(secondary);
        texts->addWidget(m_example);
        row->addLayout(texts, 1);

        up = rowButton(symbol("chevron.up"), theme::primaryLabel(), QStringLiteral("moveUp"), this);
        down = rowButton(symbol("chevron.down"), theme::primaryLabel(), QStringLiteral("moveDown"),
                         this);
        remove = rowButton(symbol("xmark.circle.fill"), theme::secondaryLabel(),
                           QStringLiteral("remove"), this);
        remove->setToolTip(QStringLiteral("Remove from the folder name"));
        row->addWidget(up);
        row->addWidget(down);
        row->addWidget(remove);
    }

    // Shows the 1-based position. Up is disabled on the first row and down on the last. Each
    // button's accessible name includes the part's label.
    void display(const NamePart &part, int position, int count)
    {
        m_position->setText(QString::number(position + 1));
        m_label->setText(part.label);
        m_example->setFullText(part.example);
        up->setEnabled(position > 0);
        down->setEnabled(position < count - 1);
        up->setAccessibleName(QStringLiteral("Move %1 up").arg(part.label));
        down->setAccessibleName(QStringLiteral("Move %1 down").arg(part.label));
        remove->setAccessibleName(QStringLiteral("Remove %1 from the folder name").arg(part.label));
    }

    // Public so the page can connect the buttons to the part's id.
    QToolButton *up;
    QToolButton *down;
    QToolButton *remove;

private:
    QLabel *m_position;
    QLabel *m_label;
    ElidedLabel *m_example;
};

class NameOrderPage : public QWidget {
public:
    // The context is held by reference and must outlive the page.
    explicit NameOrderPage(WizardContext &context) : m_context(context)
    {
        QVBoxLayout *column = pageColumn(this, 14);
        m_lead = wrappedText(QString(), 13, true, this);
        m_lead->setObjectName(QStringLiteral("lead"));
        column->addWidget(m_lead);

        m_rows = new QWidget(this);
        m_rows->setObjectName(QStringLiteral("nameParts"));
        m_rowColumn = new QVBoxLayout(m_rows);
        m_rowColumn->setContentsMargins(0, 0, 0, 0);
        m_rowColumn->setSpacing(6);
        column->addWidget(m_rows);

        column->addWidget(leaveOutBlock(context.settings, this));

        m_preview = new FolderNamePreview(this);
        column->addWidget(m_preview);

        // Refreshes on every state change and when the excluded characters or words change, since
        // the preview depends on them.
        connect(&context.state, &WizardState::changed, this, [this] { refresh(); });
        settingsui::follow(context.settings, this,
                           {SettingKey::excludedNameCharacters, SettingKey::excludedNameWords},
                           [this] { refresh(); });
        refresh();
    }

private:
    // Rows follow their part by id, so a moved row (and the button that has focus) stays the same
    // widget.
    void refresh()
    {
        const QList<NamePart> &parts = m_context.state.nameParts;
        m_lead->setText(parts.isEmpty()
                            ? QStringLiteral("Nothing selected — folders will be named by the "
                                             "shoot date.")
                            : QStringLiteral("Put the pieces in the order you want them. Use the "
                                             "arrows."));

        // The old map is taken out so reused rows can be taken from it. Whatever is left
        // afterwards belongs to parts that no longer exist.
        QHash<QUuid, NamePartRow *> previous;
        previous.swap(m_rowById);
        // Removes only the layout items; the row widgets survive and are added back in the new
        // order.
        while (m_rowColumn->count() > 0)
            delete m_rowColumn->takeAt(0);
        for (int i = 0; i < parts.size(); ++i) {
            const QUuid id = parts.at(i).id;
            NamePartRow *row = previous.take(id);
            if (!row)
                row = makeRow(id);
            row->display(parts.at(i), i, int(parts.size()));
            m_rowColumn->addWidget(row);
            m_rowById.insert(id, row);
        }
        // Gone rows may hold the button being clicked: they leave once it is done.
        for (NamePartRow *gone : std::as_const(previous)) {
            gone->hide();
            gone->deleteLater();
        }
        // The row container is hidden when there are no parts, leaving the lead text and preview.
        m_rows->setVisible(!parts.isEmpty());
        m_preview->setName(namePreview(m_context));
    }

    NamePartRow *makeRow(const QUuid &id)
    {
        auto *row = new NamePartRow(m_rows);
        // The slots capture the id, not the index, so after moves a click still reaches the part's
        // current place.
        connect(row->up, &QToolButton::clicked, this, [this, id] { act(id, -1); });
        connect(row->down, &QToolButton::clicked, this, [this, id] { act(id, +1); });
        connect(row->remove, &QToolButton::clicked, this, [this, id] { act(id, 0); });
        return row;
    }

    // Moves (offset ±1) or removes (0) the part with this id, wherever it is now.
    void act(const QUuid &id, int offset)
    {
        const QList<NamePart> &parts = m_context.state.nameParts;
        for (int i = 0; i < parts.size(); ++i) {
            if (parts.at(i).id != id)
                continue;
            if (offset == 0)
                removeNamePart(m_context, i);
            else
                moveNamePart(m_context, i, offset);
            return;
        }
    }

    WizardContext &m_context;
    QLabel *m_lead;
    QWidget *m_rows;
    QVBoxLayout *m_rowColumn;
    QHash<QUuid, NamePartRow *> m_rowById;
    FolderNamePreview *m_preview;
};

} // namespace

// Returns a new page with no parent; whoever places it takes ownership.
QWidget *makeNameOrderPage(WizardContext &context)
{
    return new NameOrderPage(context);
}

} // namespace wizard
