/*
 * Implements the settings-pane kit: sections, a column to hold them, the follow subscription and
 * controls bound to single keys. The bound controls share one pattern: each shows the stored value
 * when it is built, writes the key on a user change, and through follow shows the value again when
 * the key changes elsewhere. Each compares before writing or showing, so a write and the
 * notification it causes do not chase each other. Row lists are rebuilt whole through clearRows,
 * which defers deletion so a row's own button can start the rebuild.
 */
#include "ui/settings/SettingsRows.h"

#include "ui/kit/Formatters.h"
#include "ui/kit/InfoDot.h"
#include "ui/kit/ObviousFieldChrome.h"
#include "ui/kit/ObviousTextFieldStyle.h"
#include "ui/kit/Symbol.h"
#include "ui/kit/Theme.h"
#include "ui/kit/Toggle.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace settingsui {

Section::Section(const QString &title, const QString &help, QWidget *parent)
    : FormSection(title, help, Header::pane, parent)
{
}

void Section::addRow(QWidget *row)
{
    rows()->addWidget(row);
}

void Section::addRow(QLayout *row)
{
    rows()->addLayout(row);
}

// The constructor adds a trailing stretch, and addSection inserts before it (count - 1), so
// sections stack at the top and the spare height stays below them.
PaneColumn::PaneColumn(QWidget *parent) : QWidget(parent), m_column(new QVBoxLayout(this))
{
    m_column->setContentsMargins(18, 14, 18, 14);
    m_column->setSpacing(16);
    m_column->addStretch(1);
}

void PaneColumn::addSection(Section *section)
{
    m_column->insertWidget(m_column->count() - 1, section);
}

QWidget *scrolling(QWidget *content, QWidget *parent)
{
    auto *area = new QScrollArea(parent);
    area->setFocusPolicy(Qt::NoFocus); // its controls take the focus; it follows them
    area->setFrameShape(QFrame::NoFrame);
    // The content is sized to the viewport, and with the horizontal bar off it never scrolls
    // sideways.
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setWidget(content);
    // Neither background is filled, so the pane's own background shows through.
    area->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    return area;
}

void follow(AppSettings &settings, QObject *owner, const QList<SettingKey> &keys,
            std::function<void()> onChange)
{
    // Key names are looked up once here; each change signal carries a name that is matched against
    // this list.
    QStringList names;
    for (SettingKey key : keys)
        names.append(AppSettings::keyName(key));
    // owner is the connection's context, so the connection ends when owner is destroyed and
    // onChange never runs on a dead widget.
    QObject::connect(&settings, &AppSettings::changed, owner,
                     [names, onChange = std::move(onChange)](const QString &key) {
                         if (names.contains(key))
                             onChange();
                     });
}

SettingToggle::SettingToggle(AppSettings &settings, Setting<bool> setting, const QString &label,
                             const QString &help, QWidget *parent)
    : QWidget(parent), m_toggle(new Toggle(this))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    auto *text = new QLabel(label, this);
    if (help.isEmpty()) {
        text->setWordWrap(true);
        // Without help, the label takes all the spare width and may wrap onto more lines.
        row->addWidget(text, 1);
    } else {
        // The dot sits right after the text, so the text keeps its one line.
        row->addWidget(text);
        auto *dot = new InfoDot(help, this);
        dot->setAccessibleName(label + QStringLiteral(" help"));
        row->addWidget(dot, 0, Qt::AlignVCenter);
        row->addStretch(1);
    }
    row->addSpacing(12);
    row->addWidget(m_toggle, 0, Qt::AlignVCenter);
    const QString name = AppSettings::keyName(setting.key);
    m_toggle->setObjectName(name);
    m_toggle->setAccessibleName(label);
    m_toggle->setCheckable(true);
    // Set before the toggled connection exists, so the initial value is neither written back nor
    // reported.
    m_toggle->setChecked(settings.get(setting));
    text->setBuddy(m_toggle);
    connect(m_toggle, &QAbstractButton::toggled, this, [this, &settings, setting](bool on) {
        // Because of this comparison, a setChecked from the follow handler, whose value already
        // equals the stored one, neither writes again nor emits userToggled; only a real flip gets
        // through.
        if (settings.get(setting) == on)
            return;
        settings.set(setting, on);
        Q_EMIT userToggled(on);
    });
    follow(settings, this, {setting.key}, [this, &settings, setting] {
        // The toggle is updated only when it differs, so no toggled signal fires without a change.
        if (m_toggle->isChecked() != settings.get(setting))
            m_toggle->setChecked(settings.get(setting));
    });
}

QLineEdit *boundLineEdit(AppSettings &settings, Setting<QString> setting,
                         const QString &placeholder, QWidget *parent)
{
    auto *field = new QLineEdit(parent);
    field->setObjectName(AppSettings::keyName(setting.key));
    field->setPlaceholderText(placeholder);
    field->setAccessibleName(placeholder);
    field->setText(settings.get(setting));
    // Every keystroke writes the key. The follow handler below sets text only when it differs from
    // the field, so the field's own write never resets the cursor while the user types.
    QObject::connect(field, &QLineEdit::textChanged, field, [&settings, setting](const QString &t) {
        if (settings.get(setting) != t)
            settings.set(setting, t);
    });
    follow(settings, field, {setting.key}, [field, &settings, setting] {
        if (field->text() != settings.get(setting))
            field->setText(settings.get(setting));
    });
    return field;
}

QWidget *labelledRow(const QString &label, QWidget *control, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto *text = new QLabel(label, row);
    text->setBuddy(control);
    layout->addWidget(text);
    layout->addStretch(1);
    // The control is moved into the row. It takes the label as its accessible name only when it
    // has none, so a name its maker gave it stays.
    control->setParent(row);
    if (control->accessibleName().isEmpty())
        control->setAccessibleName(label);
    layout->addWidget(control);
    return row;
}

QComboBox *boundPicker(AppSettings &settings, Setting<QString> setting,
                       const QList<std::pair<QString, QString>> &choices, QWidget *parent)
{
    auto *picker = new QComboBox(parent);
    picker->setObjectName(AppSettings::keyName(setting.key));
    for (const auto &[value, shown] : choices)
        picker->addItem(shown, value);
    auto show = [picker, &settings, setting] {
        // A stored value matching no choice gives -1, an empty selection.
        const int index = picker->findData(settings.get(setting));
        if (picker->currentIndex() != index)
            picker->setCurrentIndex(index);
    };
    show();
    // activated fires only for user choices, so the setCurrentIndex in show writes nothing.
    QObject::connect(picker, &QComboBox::activated, picker, [picker, &settings, setting](int i) {
        settings.set(setting, picker->itemData(i).toString());
    });
    follow(settings, picker, {setting.key}, show);
    return picker;
}

SettingStepper::SettingStepper(AppSettings &settings, Setting<qint64> setting, int minimum,
                               int maximum, bool signedValue, QWidget *parent)
    : QSpinBox(parent), m_signed(signedValue)
{
    setObjectName(AppSettings::keyName(setting.key));
    setRange(minimum, maximum);
    setSingleStep(1);
    setAlignment(Qt::AlignRight);
    setFont(theme::systemFont(13, QFont::Normal, theme::FontDesign::Monospaced));
    setMinimumWidth(84);
    auto show = [this, &settings, setting] {
        // The stored qint64 is clamped to the range before it is narrowed to int; for example, 500
        // with a maximum of 23 shows as 23.
        const int stored = int(std::clamp<qint64>(settings.get(setting), this->minimum(), this->maximum()));
        if (value() != stored) {
            // Signals are blocked while the value is shown, so a clamped value is never written
            // over the stored one.
            const QSignalBlocker quiet(this);
            setValue(stored);
        }
    };
    show();
    // Every user step writes at once, including each step of a held arrow.
    connect(this, &QSpinBox::valueChanged, this,
            [&settings, setting](int v) { settings.set(setting, qint64(v)); });
    follow(settings, this, {setting.key}, show);
}

QString SettingStepper::textFromValue(int value) const
{
    // Example: with m_signed, 5 shows "+5", 0 shows "+0" and -3 shows "-3"; without it every value
    // is a plain number.
    if (m_signed && value >= 0)
        return QStringLiteral("+") + QString::number(value);
    return QString::number(value);
}

QWidget *rowList(int spacing, QWidget *parent)
{
    auto *list = new QWidget(parent);
    auto *layout = new QVBoxLayout(list);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return list;
}

void clearRows(QWidget *list)
{
    clearRows(list->layout());
}

void clearRows(QLayout *rows)
{
    // takeAt(0) removes items until the layout is empty; items that are not widgets are deleted at
    // once, and only widgets get the deferred deletion.
    while (QLayoutItem *item = rows->takeAt(0)) {
        if (QWidget *row = item->widget()) {
            // The row is hidden now but deleted on a later event-loop pass, so a button whose
            // clicked handler is still running is not destroyed under it.
            row->hide();
            row->deleteLater();
        }
        delete item;
    }
}

void showRemovableEntries(AppSettings &settings, Setting<QStringList> setting, QWidget *list,
                          const QString &rowName, const std::optional<QFont> &font)
{
    clearRows(list);
    const QStringList entries = settings.get(setting);
    for (const QString &entry : entries) {
        auto *row = new QWidget(list);
        row->setObjectName(rowName);
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *label = new QLabel(entry, row);
        if (font)
            label->setFont(*font);
        layout->addWidget(label);
        layout->addStretch(1);
        QToolButton *trash = trashButton(QStringLiteral("Remove ") + entry, row);
        // The handler captures the entry's text, so removal goes by value: removeAll drops every
        // equal entry. The connection lives as long as list, and the write notifies followers,
        // which can rebuild this list.
        QObject::connect(trash, &QToolButton::clicked, list, [&settings, setting, entry] {
            QStringList kept = settings.get(setting);
            kept.removeAll(entry);
            settings.set(setting, kept);
        });
        layout->addWidget(trash);
        list->layout()->addWidget(row);
    }
    list->setVisible(!entries.isEmpty());
}

QLineEdit *entryField(const QString &name, const QString &placeholder)
{
    // Created without a parent; entryRow places it through its framed chrome.
    auto *edit = new QLineEdit;
    edit->setObjectName(name);
    edit->setPlaceholderText(placeholder);
    edit->setAccessibleName(placeholder);
    return edit;
}

QWidget *entryRow(QLineEdit *field, QAbstractButton *button, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(framed(field, row), 1);
    // The button is optional; without one, the row holds only the framed field, which takes the
    // spare width.
    if (button) {
        button->setParent(row);
        layout->addWidget(button);
    }
    return row;
}

QToolButton *trashButton(const QString &accessibleName, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(QStringLiteral("trash"));
    button->setAutoRaise(true);
    button->setIcon(symbols::icon(symbol("trash"), theme::secondaryLabel()));
    button->setIconSize(QSize(14, 14));
    button->setAccessibleName(accessibleName);
    button->setToolTip(accessibleName);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

QWidget *symbolLabel(const QString &symbolName, const QString &text, const QColor &tint,
                     QWidget *parent, qreal points)
{
    auto *box = new QWidget(parent);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(5);
    auto *icon = new QLabel(box);
    // The icon is a square of points + 2 pixels, 13 for the default 11.
    icon->setPixmap(symbols::icon(symbolName, tint).pixmap(QSize(int(points + 2), int(points + 2))));
    icon->setAlignment(Qt::AlignTop);
    icon->setContentsMargins(0, 1, 0, 0);
    row->addWidget(icon, 0, Qt::AlignTop);
    auto *label = new QLabel(text, box);
    label->setObjectName(QStringLiteral("symbolLabelText"));
    label->setWordWrap(true);
    // The symbol stays beside the first line, and the pair keeps its height in a taller row.
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    box->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    label->setFont(theme::systemFont(points));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, tint);
    label->setPalette(palette);
    row->addWidget(label, 1);
    box->setAccessibleName(text);
    return box;
}

QLabel *captionLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setFont(theme::systemFont(11));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, theme::secondaryLabel());
    label->setPalette(palette);
    return label;
}

QWidget *framed(QLineEdit *field, QWidget *parent)
{
    return ObviousTextFieldStyle::apply(field, parent);
}

QString abbreviatingHome(const QString &path)
{
    return ::abbreviatedPath(path);
}

} // namespace settingsui
