/*
 * Builds a scrollable page for the Copy Files defaults, where each control reads and writes one
 * field of the CopyFilesDefaults value held in m_values. Every control adds a redraw closure to
 * m_redraws that copies its field from m_values into the widget. change() edits a copy and, only
 * when the result differs, stores it, saves it to the defaults store, runs every redraw, updates
 * which rows show and emits saved(). The constructor runs all redraws once at the end, so each row
 * must be built before that loop; folder rows get their path from a folder dialog whose answer
 * comes back in a callback.
 */
#include "ui/presets/CopyFilesSettings.h"

#include "model/AppSettings.h"
#include "platform/DefaultsStore.h"
#include "ui/kit/Dialogs.h"
#include "ui/kit/Formatters.h"
#include "ui/kit/InfoDot.h"
#include "ui/kit/Symbol.h"
#include "ui/kit/Theme.h"
#include "ui/kit/Toggle.h"
#include "ui/presets/FormSection.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Greys the label by giving its palette the theme's secondary text color.
void setSecondary(QLabel *label)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, theme::secondaryLabel());
    label->setPalette(palette);
}

// A path label that shortens itself in the middle to the width it gets.
class MiddleElidedLabel : public QLabel {
public:
    using QLabel::QLabel;
    // The full text is kept for the tooltip, the accessible name and later elisions;
    // updateGeometry is needed because sizeHint depends on it.
    void setFullText(const QString &text)
    {
        m_full = text;
        setToolTip(text);
        setAccessibleName(text);
        updateGeometry();
        elide();
    }
    // A 40-pixel minimum lets the layout shrink the label far below its text; eliding keeps
    // whatever width is left readable.
    QSize minimumSizeHint() const override { return {40, QLabel::minimumSizeHint().height()}; }
    QSize sizeHint() const override
    {
        // The preferred width is the whole text's width plus 2 pixels.
        return {fontMetrics().horizontalAdvance(m_full) + 2, QLabel::sizeHint().height()};
    }

protected:
    // Each new width elides the full text again, so growing the label brings back characters that
    // were cut.
    void resizeEvent(QResizeEvent *event) override
    {
        QLabel::resizeEvent(event);
        elide();
    }

private:
    // The middle is dropped, so both the start and the last folder of a long path stay visible.
    void elide() { setText(fontMetrics().elidedText(m_full, Qt::ElideMiddle, width())); }
    QString m_full;
};

} // namespace

// m_values is read from the defaults store once here; later edits change it only through change().
CopyFilesSettings::CopyFilesSettings(AppSettings &settings, QWidget *parent)
    : QWidget(parent), m_defaults(settings.defaults()),
      m_values(CopyFilesDefaults::load(settings.defaults()))
{
    setObjectName(QStringLiteral("copyFilesSettings"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setFocusPolicy(Qt::NoFocus); // its controls take the focus; it follows them
    // The page follows the viewport's width and no horizontal bar shows, so long paths elide
    // instead of scrolling.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto *page = new QWidget(scroll);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(20, 16, 20, 16);
    layout->setSpacing(16);
    scroll->setWidget(page);
    outer->addWidget(scroll);

    // Defaults for new transfers.
    auto *defaults = new FormSection(
        QStringLiteral("Defaults for new transfers"),
        QStringLiteral("Every new Copy Files transfer starts from these \u2014 change any of them "
                       "on the transfer itself without affecting the defaults."),
        page);
    defaults->rows()->addWidget(folderRow(QStringLiteral("Default source"),
                                          &CopyFilesDefaults::source,
                                          QStringLiteral("Choose the folder transfers usually "
                                                         "copy from"),
                                          QStringLiteral("defaultSource")));
    defaults->rows()->addWidget(folderRow(QStringLiteral("Default destination"),
                                          &CopyFilesDefaults::destination,
                                          QStringLiteral("Choose where transfers usually land"),
                                          QStringLiteral("defaultDestination")));
    {
        auto *row = defaults->addRow();
        auto *label = new QLabel(QStringLiteral("Default file types"), defaults);
        auto *types = new QComboBox(defaults);
        types->setObjectName(QStringLiteral("defaultFileTypes"));
        types->setAccessibleName(label->text());
        label->setBuddy(types);
        for (const auto &[value, text] : typeChoices())
            types->addItem(text, value);
        row->addWidget(label);
        row->addStretch(1);
        row->addWidget(types);
        m_redraws.append([this, types] {
            // A stored value of our own making only; anything else shows no choice.
            types->setCurrentIndex(types->findData(m_values.types));
        });
        // activated fires only on a user's choice, not on the redraw's setCurrentIndex, so redraws
        // never call change().
        connect(types, &QComboBox::activated, this, [this, types](int index) {
            const QString value = types->itemData(index).toString();
            change([value](CopyFilesDefaults &d) { d.types = value; });
        });
    }
    {
        // Kept as a member so updateVisibility can hide the whole row.
        m_videoRow = new QWidget(defaults);
        auto *row = new QHBoxLayout(m_videoRow);
        row->setContentsMargins(0, 0, 0, 0);
        auto *label = new QLabel(QStringLiteral("Include video files"), m_videoRow);
        auto *video = new Toggle(m_videoRow);
        video->setObjectName(QStringLiteral("includeVideo"));
        video->setAccessibleName(label->text());
        row->addWidget(label);
        row->addStretch(1);
        row->addWidget(video);
        defaults->rows()->addWidget(m_videoRow);
        m_redraws.append([this, video] { video->setChecked(m_values.video); });
        connect(video, &Toggle::clicked, this,
                [this](bool on) { change([on](CopyFilesDefaults &d) { d.video = on; }); });
    }
    layout->addWidget(defaults);

    // Copying.
    auto *copying = new FormSection(QStringLiteral("Copying"), QString(), page);
    // Each toggle row is bound to one bool field through a pointer to member: its redraw reads
    // that field and its click writes it through change().
    const auto toggleRow = [this](FormSection *section, const QString &text, const QString &help,
                                  const QString &name, bool CopyFilesDefaults::*field) {
        auto *row = section->addRow(6);
        auto *label = new QLabel(text, section);
        row->addWidget(label);
        if (!help.isEmpty()) {
            auto *dot = new InfoDot(help, section);
            dot->setAccessibleName(text + QStringLiteral(" help"));
            row->addWidget(dot);
        }
        row->addStretch(1);
        auto *toggle = new Toggle(section);
        toggle->setObjectName(name);
        toggle->setAccessibleName(text);
        row->addWidget(toggle);
        m_redraws.append([this, toggle, field] { toggle->setChecked(m_values.*field); });
        connect(toggle, &Toggle::clicked, this, [this, field](bool on) {
            change([field, on](CopyFilesDefaults &d) { d.*field = on; });
        });
    };
    toggleRow(copying, QStringLiteral("Choose copy speed automatically"),
              QStringLiteral("Picks 3\u20138 files at a time from the file sizes and whether the "
                             "destination is a network share. Spinning-disk destination? Switch "
                             "to manual and use 1\u20132."),
              QStringLiteral("speedAuto"), &CopyFilesDefaults::speedAuto);
    {
        m_concurrentRow = new QWidget(copying);
        auto *row = new QHBoxLayout(m_concurrentRow);
        row->setContentsMargins(0, 0, 0, 0);
        auto *label = new QLabel(QStringLiteral("Files copied at a time"), m_concurrentRow);
        auto *stepper = new QSpinBox(m_concurrentRow);
        stepper->setObjectName(QStringLiteral("concurrentFiles"));
        stepper->setAccessibleName(label->text());
        // The stepper's range comes from CopyFilesDefaults' own limits.
        stepper->setRange(static_cast<int>(CopyFilesDefaults::minConcurrent),
                          static_cast<int>(CopyFilesDefaults::maxConcurrent));
        stepper->setFont(theme::systemFont(13, QFont::Normal, theme::FontDesign::Monospaced));
        label->setBuddy(stepper);
        row->addWidget(label);
        row->addStretch(1);
        row->addWidget(stepper);
        copying->rows()->addWidget(m_concurrentRow);
        m_redraws.append([this, stepper] {
            // setValue emits valueChanged, so the blocker keeps a redraw from calling change()
            // from inside change()'s redraw loop.
            const QSignalBlocker quiet(stepper);
            stepper->setValue(static_cast<int>(m_values.concurrent));
        });
        // Each step is saved at once; change() drops a value equal to the stored one.
        connect(stepper, &QSpinBox::valueChanged, this, [this](int value) {
            change([value](CopyFilesDefaults &d) { d.concurrent = value; });
        });
    }
    {
        // Label above the picker: the choice texts are long, and shown whole.
        auto *label = new QLabel(QStringLiteral("Verify copies by"), copying);
        auto *verify = new QComboBox(copying);
        verify->setObjectName(QStringLiteral("verifyCopiesBy"));
        verify->setAccessibleName(label->text());
        // The combo asks for at least 24 characters and may grow with the page, so the long choice
        // texts need not set its width.
        verify->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        verify->setMinimumContentsLength(24);
        verify->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        label->setBuddy(verify);
        for (VerifyMode mode : allVerifyModes())
            verify->addItem(verifyChoiceText(mode), rawValue(mode));
        copying->rows()->addWidget(label);
        copying->rows()->addWidget(verify);
        m_redraws.append([this, verify] {
            verify->setCurrentIndex(verify->findData(rawValue(m_values.verify)));
        });
        connect(verify, &QComboBox::activated, this, [this, verify](int index) {
            const auto mode = verifyModeFromRawValue(verify->itemData(index).toString());
            // A raw value that maps to no mode is stored as xxhash.
            change([mode](CopyFilesDefaults &d) { d.verify = mode.value_or(VerifyMode::xxhash); });
        });
    }
    toggleRow(copying, QStringLiteral("Copy one transfer at a time"),
              QStringLiteral("A new transfer waits until other copies finish rather than "
                             "competing for disk bandwidth."),
              QStringLiteral("oneAtATime"), &CopyFilesDefaults::oneAtATime);
    layout->addWidget(copying);

    // After copy.
    auto *after = new FormSection(QStringLiteral("After copy"), QString(), page);
    toggleRow(after, QStringLiteral("Open the copied folder in the file manager"), QString(),
              QStringLiteral("openFinder"), &CopyFilesDefaults::openFinder);
    toggleRow(after, QStringLiteral("Show a notification"), QString(), QStringLiteral("notify"),
              &CopyFilesDefaults::notify);
    layout->addWidget(after);
    layout->addStretch(1);

    // Fills every control from the loaded values before the rows' visibility is set.
    for (const auto &redraw : m_redraws)
        redraw();
    updateVisibility();
}

// Builds one folder row bound to a QString field through a pointer to member; the row is parented
// to this page.
QWidget *CopyFilesSettings::folderRow(const QString &title, QString CopyFilesDefaults::*field,
                                      const QString &prompt, const QString &objectName)
{
    auto *row = new QWidget(this);
    row->setObjectName(objectName);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(title, row));
    auto *path = new MiddleElidedLabel(row);
    path->setObjectName(QStringLiteral("path"));
    setSecondary(path);
    path->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    path->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    path->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    layout->addWidget(path, 1);
    auto *choose = new QPushButton(QStringLiteral("Choose…"), row);
    choose->setObjectName(QStringLiteral("choose"));
    choose->setAccessibleName(QStringLiteral("Choose ") + title.toLower());
    layout->addWidget(choose);
    auto *clear = new QToolButton(row);
    clear->setObjectName(QStringLiteral("clear"));
    clear->setIcon(symbols::icon(symbol("xmark.circle.fill"), theme::secondaryLabel()));
    clear->setIconSize(QSize(14, 14));
    clear->setAutoRaise(true);
    clear->setToolTip(QStringLiteral("Clear"));
    clear->setAccessibleName(QStringLiteral("Clear ") + title.toLower());
    layout->addWidget(clear);

    // The clear button shows only when a folder is set.
    m_redraws.append([this, path, clear, field] {
        path->setFullText(displayPath(m_values.*field));
        clear->setVisible(!(m_values.*field).isEmpty());
    });
    connect(choose, &QPushButton::clicked, this, [this, field, prompt] {
        Dialogs::FilePanel panel;
        panel.title = prompt;
        QPointer<CopyFilesSettings> self(this);
        // The dialog answers later through this callback; the QPointer skips it if the page is
        // gone, and a cancelled or empty choice changes nothing.
        Dialogs::current().openFolder(this, panel, [self, field](std::optional<QString> chosen) {
            if (!self || !chosen || chosen->isEmpty())
                return;
            const QString folder = *chosen;
            // Goes through change(), so the folder is saved and every row redrawn.
            self->change([field, folder](CopyFilesDefaults &d) { d.*field = folder; });
        });
    });
    connect(clear, &QToolButton::clicked, this, [this, field] {
        // An empty path is stored, which displayPath shows as "None".
        change([field](CopyFilesDefaults &d) { d.*field = QString(); });
    });
    return row;
}

void CopyFilesSettings::change(const std::function<void(CopyFilesDefaults &)> &edit)
{
    // The edit works on a copy, so comparing with m_values tells whether anything changed.
    CopyFilesDefaults next = m_values;
    edit(next);
    if (next == m_values)
        return; // no change, no save
    m_values = next;
    // Saved before the redraws, so saved() is emitted only after the store holds the new values.
    m_values.save(m_defaults);
    for (const auto &redraw : m_redraws)
        redraw();
    updateVisibility();
    Q_EMIT saved();
}

void CopyFilesSettings::updateVisibility()
{
    // With "Everything" the video choice is hidden, and keeps its value.
    m_videoRow->setVisible(m_values.types != QStringLiteral("all"));
    // The concurrency stepper shows only when copy speed is set by hand.
    m_concurrentRow->setVisible(!m_values.speedAuto);
}

QString CopyFilesSettings::displayPath(const QString &path)
{
    if (path.isEmpty())
        return QStringLiteral("None");
    return ::abbreviatedPath(path);
}

const QList<std::pair<QString, QString>> &CopyFilesSettings::typeChoices()
{
    // Built once; its order is the combo's order, and "all" is the value that hides the video row.
    static const QList<std::pair<QString, QString>> choices = {
        {QStringLiteral("all"), QStringLiteral("Everything")},
        {QStringLiteral("rawjpg"), QStringLiteral("RAW + JPG")},
        {QStringLiteral("raw"), QStringLiteral("RAW only")},
        {QStringLiteral("jpg"), QStringLiteral("JPG only")}};
    return choices;
}

QString CopyFilesSettings::verifyChoiceText(VerifyMode mode)
{
    switch (mode) {
    case VerifyMode::size: return QStringLiteral("File size (fast)");
    case VerifyMode::xxhash:
        return QStringLiteral("xxHash64 checksum (thorough + fast \u2014 the industry standard)");
    case VerifyMode::checksum: return QStringLiteral("SHA-256 checksum (paranoid)");
    }
    // Reached only for a value outside the enum's listed modes, giving empty text.
    return {};
}
