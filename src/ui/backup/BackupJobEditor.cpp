/*
 * Edits one backup job as a four-step form whose state lives entirely in m_form. Most user choices
 * write into m_form and then call rebuild(), which throws the whole body away and builds it anew
 * from m_form: the four step cards, the options row and the Save and Cancel buttons. The name
 * field and its frame are made once and moved into each new body, so typing never loses its place,
 * and rebuild also carries the keyboard focus over to the new body. Folder pickers answer through
 * Dialogs callbacks that update the form and rebuild; saving writes the job list through
 * AppSettings and closes the editor. A cloud-destination form can be shown inside step three when
 * a maker for it has been installed.
 */
#include "ui/backup/BackupJobEditor.h"

#include "model/AppSettings.h"
#include "model/SettingsKeys.h"
#include "model/VerifyMode.h"
#include "platform/Text.h"
#include "ui/kit/AccentButtonStyle.h"
#include "ui/kit/Accessibility.h"
#include "ui/kit/Dialogs.h"
#include "ui/kit/ElidedLabel.h"
#include "ui/kit/Formatters.h"
#include "ui/kit/GlassCard.h"
#include "ui/kit/ObviousFieldChrome.h"
#include "ui/kit/ObviousTextFieldStyle.h"
#include "ui/kit/Symbol.h"
#include "ui/kit/SymbolView.h"
#include "ui/kit/Theme.h"
#include "ui/backup/BackupListText.h"
#include "ui/backup/BackupWidgets.h"
#include "ui/tools/ToolPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTimeEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A function-local static: one maker shared by every editor. It stays empty until
// setCloudFormMaker() is called, which is why buildDestinations tests it before calling it.
BackupJobEditor::CloudFormMaker &cloudFormMaker()
{
    static BackupJobEditor::CloudFormMaker maker;
    return maker;
}

QLabel *label(const QString &text, qreal points, const QColor &colour, QWidget *parent)
{
    return toolpage::textLabel(text, points, QFont::Normal, colour, parent);
}

// A folder row: symbol, path (or a prompt), and the Choose…/Change… button, named for the folder
// it picks (`what`: "the folder to sync").
QHBoxLayout *folderRow(const std::optional<QString> &path, const QString &prompt,
                       const QString &what, const QString &objectName, QWidget *parent,
                       std::function<void()> choose)
{
    // With a path the row shows it abbreviated next to a plain Change… button; without one it
    // shows the prompt next to a prominent Choose… button (the second argument is !path). The
    // accessible name becomes, for example, Choose the folder to sync.
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    row->addWidget(new SymbolView(symbol("folder.fill"), 13, theme::accentColor(), parent));
    auto *text = new ElidedLabel(QString(), parent);
    // The path takes the width that is left, never more.
    text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    text->setFont(theme::systemFont(12));
    text->setFullText(path ? abbreviatedPath(*path) : prompt);
    row->addWidget(text, 1);
    auto *button = new AccentButtonStyle(path ? QObject::tr("Change…") : QObject::tr("Choose…"),
                                         !path.has_value(), parent);
    button->setObjectName(objectName);
    button->setAccessibleName((path ? QObject::tr("Change ") : QObject::tr("Choose ")) + what);
    // The connection's context is parent, so it ends when the body holding the row is deleted.
    QObject::connect(button, &QAbstractButton::clicked, parent, std::move(choose));
    row->addWidget(button);
    return row;
}

// A chip of a row of which exactly one is on: a radio button, on once chosen.
void makeSingleChoice(QAbstractButton *chip)
{
    // Qt's auto-exclusivity groups checkable buttons sharing a parent widget. Each step card is
    // the parent of its own chip row, so the kind, type and schedule rows stay separate groups.
    chip->setAutoExclusive(true);
    a11y::setRole(chip, QAccessible::RadioButton);
}

} // namespace

void BackupJobEditor::setCloudFormMaker(CloudFormMaker maker)
{
    // Replaces the maker for every editor; an editor already open picks it up on its next rebuild.
    cloudFormMaker() = std::move(maker);
}

// Only the name field and its frame exist after construction; the body is built by the first
// startNewJob or startEditing. m_save stays null until then, so updateSaveState returns early if
// the name changes before that.
BackupJobEditor::BackupJobEditor(AppSettings &settings, QWidget *parent)
    : QWidget(parent), m_settings(settings)
{
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_nameField = new QLineEdit(this);
    m_nameField->setObjectName(QStringLiteral("nameField"));
    m_nameField->setPlaceholderText(tr("Name — required, e.g. Working drive → NAS"));
    m_nameField->setAccessibleName(tr("Name"));
    m_nameFrame = new BackupAttentionFrame(ObviousTextFieldStyle::apply(m_nameField, this), this);
    m_nameFrame->setObjectName(QStringLiteral("nameFrame"));
    // Each keystroke updates the form and the save state without a rebuild, so the field keeps its
    // cursor and selection.
    connect(m_nameField, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_form.name = text;
        updateSaveState();
    });
}

void BackupJobEditor::startNewJob()
{
    // Clears the form for a new job, then opens and builds the editor.
    m_form.reset();
    m_open = true;
    show();
    rebuild();
}

void BackupJobEditor::startEditing(const BackupJob &job)
{
    // Loads the job into the form before the body is built, so every step shows that job's values.
    m_form.fill(job);
    m_open = true;
    show();
    rebuild();
}

void BackupJobEditor::saveJob()
{
    // Checked here as well as through the Save button's enabled state.
    if (!m_form.canSave())
        return;
    // save() receives the stored job list and returns the list to store in its place.
    m_settings.set(settingkeys::backupJobs, m_form.save(m_settings.get(settingkeys::backupJobs)));
    // Storing the jobs also refreshes the wake schedule (the power manager watches them).
    closeForm();
}

void BackupJobEditor::closeForm()
{
    m_open = false;
    // closeForm clears the editing ID, which buildButtons reads to label the Save button; the body
    // itself stays until the next rebuild.
    m_form.editingJobID.reset();
    hide();
    Q_EMIT closed();
}

void BackupJobEditor::openCloudForm()
{
    // Records how many clouds existed when the form opened, so cloudFormDone can tell one was
    // added. The same button also closes the form, since the flag is toggled.
    m_form.cloudCountAtOpen = int(m_settings.get(settingkeys::cloudDestinations).size());
    m_form.showCloudForm = !m_form.showCloudForm;
    rebuild();
}

void BackupJobEditor::cloudFormDone()
{
    const QList<CloudDestination> &clouds = m_settings.get(settingkeys::cloudDestinations);
    // Going from two stored clouds to three ticks the last entry for this job; if nothing was
    // added, no cloud is ticked.
    if (clouds.size() > m_form.cloudCountAtOpen)
        m_form.cloudIDs.insert(clouds.last().id);
    m_form.showCloudForm = false;
    rebuild();
}

// Makes a glass card with a number badge and a title. Callers fill its QVBoxLayout, and rebuild's
// casts rely on step always giving the card that layout type.
QWidget *BackupJobEditor::step(int number, const QString &title, QWidget *parent)
{
    auto *card = new GlassCard(parent);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(10);
    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(new toolpage::StepBadge(number, card));
    auto *heading = new QLabel(title, card);
    heading->setObjectName(QStringLiteral("stepTitle%1").arg(number));
    heading->setFont(theme::systemFont(13.5, QFont::DemiBold));
    header->addWidget(heading, 1);
    column->addLayout(header);
    return card;
}

void BackupJobEditor::rebuild()
{
    // A control of the old body that has the focus (the chip just pressed) hands it to its
    // counterpart in the new one, or failing that to the first control: it is not lost.
    QWidget *focused = window()->focusWidget();
    const bool nameFocused = focused == m_nameField;
    // m_body is null on the first build; the name field counts apart because it survives the
    // rebuild and gets its focus back on its own.
    const bool focusInBody = m_body && m_body->isAncestorOf(focused) && !nameFocused;
    // The object name is how the counterpart is found later; a focused control without a name
    // falls back to the first control.
    const QString focusedName = focusInBody ? focused->objectName() : QString();
    // The name field survives redraws so typing keeps its cursor. It leaves the window while the
    // body is made: put back into its step (buildSchedule), it takes its place in the Tab order
    // after the destinations, not before the whole editor where it was first made.
    m_nameFrame->setParent(nullptr);
    // The control that asked for this redraw may be inside the old body: let it finish first.
    if (m_body) {
        m_body->hide();
        m_body->setParent(nullptr);
        m_body->deleteLater();
    }
    // The name frame was detached above, so scheduling the old body for deletion does not take the
    // frame with it.
    m_body = new QWidget(this);
    auto *column = new QVBoxLayout(m_body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    // Only the backup mode counts as plain; every other mode gets the sync headings and the single
    // folder row in step three.
    const bool plain = m_form.mode == QStringLiteral("backup");

    QWidget *kind = step(1, tr("What kind of job?"), m_body);
    buildKind(static_cast<QVBoxLayout *>(kind->layout()));
    QWidget *types = step(2, tr("What gets copied?"), m_body);
    buildTypes(static_cast<QVBoxLayout *>(types->layout()));
    QWidget *where = step(3, plain ? tr("Where to?") : tr("Keep in sync with"), m_body);
    buildDestinations(static_cast<QVBoxLayout *>(where->layout()));
    QWidget *schedule = step(4, tr("Name & schedule"), m_body);
    buildSchedule(static_cast<QVBoxLayout *>(schedule->layout()));
    for (QWidget *part : {kind, types, where, schedule})
        column->addWidget(part);
    column->addWidget(buildOptions(m_body));
    column->addWidget(buildButtons(m_body));
    m_layout->addWidget(m_body);
    // Shown now, not on the next pass of the event loop, so what it reports is current.
    m_body->show();
    // Writes the form's name back into the persistent field; the textChanged handler then stores
    // the same text.
    m_nameField->setText(m_form.name);
    // Runs after buildButtons, so m_save, m_nameHint and m_clashText belong to the new body.
    updateSaveState();
    if (nameFocused) {
        m_nameField->setFocus(Qt::OtherFocusReason);
    } else if (focusInBody) {
        QWidget *again =
            focusedName.isEmpty() ? nullptr : m_body->findChild<QWidget *>(focusedName);
        // The counterpart may be gone or unusable in the new body: choosing Everything removes the
        // video chip, so its focus moves to the first control.
        if (again && again->isVisibleTo(this) && again->isEnabled())
            again->setFocus(Qt::OtherFocusReason);
        else
            a11y::focusFirstControl(m_body);
    }
}

void BackupJobEditor::buildKind(QVBoxLayout *content)
{
    QWidget *parent = content->parentWidget();
    auto *row = new QHBoxLayout;
    row->setSpacing(6);
    for (const auto &[value, title] :
         {std::pair{QStringLiteral("backup"), tr("One-way sync")},
          std::pair{QStringLiteral("twoway"), tr("Two-way sync")}}) {
        auto *chip = new BackupChip(title, parent);
        chip->setObjectName(QStringLiteral("mode-") + value);
        makeSingleChoice(chip);
        chip->setChecked(m_form.mode == value);
        // The init-capture copies the string; the pair from the braced list is gone when the chip
        // is clicked later.
        connect(chip, &QAbstractButton::clicked, this, [this, value = value] {
            m_form.mode = value;
            // A rebuild follows because the mode changes headings, prompts and the whole of step
            // three.
            rebuild();
        });
        row->addWidget(chip);
    }
    row->addStretch(1);
    content->addLayout(row);
    content->addWidget(label(m_form.mode == QStringLiteral("backup")
                                 ? tr("Copies new and changed files into each destination. Never deletes.")
                                 : tr("New and changed files flow both ways between two folders. Never deletes."),
                             11, theme::secondaryLabel(), parent));
}

void BackupJobEditor::buildTypes(QVBoxLayout *content)
{
    QWidget *parent = content->parentWidget();
    // Prompt and accessible wording follow the mode; any mode other than backup speaks of the
    // first folder.
    const QString prompt = m_form.mode == QStringLiteral("backup") ? tr("Choose the folder to sync")
                                                                    : tr("First folder");
    const QString what =
        m_form.mode == QStringLiteral("backup") ? tr("the folder to sync") : tr("the first folder");
    content->addLayout(folderRow(m_form.source, prompt, what, QStringLiteral("chooseSource"),
                                 parent, [this] { chooseSource(); }));

    auto *chips = new QHBoxLayout;
    chips->setSpacing(6);
    for (const auto &[value, title] :
         {std::pair{QStringLiteral("all"), tr("Everything")}, std::pair{QStringLiteral("rawjpg"), tr("RAW + JPG")},
          std::pair{QStringLiteral("raw"), tr("RAW only")}, std::pair{QStringLiteral("jpg"), tr("JPG only")}}) {
        auto *chip = new BackupChip(title, parent);
        chip->setObjectName(QStringLiteral("types-") + value);
        makeSingleChoice(chip);
        chip->setChecked(m_form.types == value);
        connect(chip, &QAbstractButton::clicked, this, [this, value = value] {
            m_form.selectPreset(value);
            rebuild();
        });
        chips->addWidget(chip);
    }
    // The video chip is offered only with a narrower preset than Everything; it shows ✓ or + and
    // is announced as a check box.
    if (m_form.types != QStringLiteral("all")) {
        auto *video = new BackupChip(m_form.video ? tr("✓ Video") : tr("+ Video"), parent);
        video->setObjectName(QStringLiteral("videoChip"));
        a11y::setRole(video, QAccessible::CheckBox);
        video->setChecked(m_form.video);
        connect(video, &QAbstractButton::clicked, this, [this] {
            m_form.toggleVideo();
            rebuild();
        });
        chips->addWidget(video);
    }
    chips->addStretch(1);
    content->addLayout(chips);

    auto *advanced = new QToolButton(parent);
    advanced->setObjectName(QStringLiteral("advanced"));
    advanced->setAutoRaise(true);
    advanced->setText(tr("ADVANCED"));
    QFont font = theme::systemFont(8.5, QFont::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    advanced->setFont(font);
    advanced->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Right-to-left puts the chevron after the text; AlignAbsolute keeps the button on the left
    // whatever direction applies.
    advanced->setLayoutDirection(Qt::RightToLeft);
    advanced->setIcon(symbols::icon(m_form.showTypeAdvanced ? symbol("chevron.down") : symbol("chevron.right"),
                                    theme::secondaryLabel()));
    advanced->setIconSize(QSize(7, 7));
    connect(advanced, &QAbstractButton::clicked, this, [this] {
        m_form.showTypeAdvanced = !m_form.showTypeAdvanced;
        rebuild();
    });
    content->addWidget(advanced, 0, Qt::AlignLeft | Qt::AlignAbsolute);
    if (!m_form.showTypeAdvanced)
        return;
    const std::optional<QStringList> list = m_form.shownList();
    // An empty shownList means no filtering at all, so there is no list of extension chips to
    // show.
    if (!list) {
        content->addWidget(label(tr("Every file type is included — nothing is filtered. Pick a preset above to narrow it down."),
                                 11, theme::secondaryLabel(), parent));
        return;
    }
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(6);
    // Chip i goes to row i / 8 and column i % 8: the tenth chip (i = 9) lands in row 1, column 1.
    // The stretch in column 8 keeps the chips packed to the left.
    const int columns = 8;
    for (qsizetype i = 0; i < list->size(); ++i) {
        const QString extension = list->at(i);
        auto *chip = new BackupExtensionChip(extension, parent);
        chip->setObjectName(QStringLiteral("ext-") + extension);
        // Clicking an extension chip removes that extension, and the rebuild redraws the grid
        // without it.
        connect(chip, &QAbstractButton::clicked, this, [this, extension] {
            m_form.removeExtension(extension);
            rebuild();
        });
        grid->addWidget(chip, int(i / columns), int(i % columns), Qt::AlignLeft);
    }
    grid->setColumnStretch(columns, 1);
    content->addLayout(grid);
    auto *addRow = new QHBoxLayout;
    auto *field = new QLineEdit(parent);
    field->setObjectName(QStringLiteral("extensionField"));
    field->setPlaceholderText(tr("Add extension (e.g. xmp)"));
    field->setAccessibleName(tr("Add extension"));
    // The typed text is kept in the form, so a rebuild started elsewhere does not wipe it.
    field->setText(m_form.newExtension);
    QWidget *fieldChrome = ObviousTextFieldStyle::apply(field, parent);
    fieldChrome->setFixedWidth(190);
    auto *add = new AccentButtonStyle(tr("Add"), false, parent);
    add->setObjectName(QStringLiteral("addExtension"));
    add->setEnabled(!text::trimWhitespace(m_form.newExtension).isEmpty());
    // Updated without a rebuild so typing keeps focus; text of only spaces leaves Add disabled.
    connect(field, &QLineEdit::textChanged, this, [this, add](const QString &typed) {
        m_form.newExtension = typed;
        add->setEnabled(!text::trimWhitespace(typed).isEmpty());
    });
    const auto addIt = [this] {
        m_form.addExtension();
        rebuild();
    };
    // Return in the field adds just as the button does.
    connect(field, &QLineEdit::returnPressed, this, addIt);
    connect(add, &QAbstractButton::clicked, this, addIt);
    addRow->addWidget(fieldChrome);
    addRow->addWidget(add);
    addRow->addStretch(1);
    content->addLayout(addRow);
}

void BackupJobEditor::buildDestinations(QVBoxLayout *content)
{
    QWidget *parent = content->parentWidget();
    // Outside backup mode this step is a single folder row fed by the first destination.
    if (m_form.mode != QStringLiteral("backup")) {
        const std::optional<QString> first =
            m_form.destinations.isEmpty() ? std::nullopt : std::optional(m_form.destinations.first());
        const QString prompt = m_form.mode == QStringLiteral("oneway") ? tr("Mirror onto folder")
                                                                        : tr("Second folder");
        const QString what = m_form.mode == QStringLiteral("oneway")
                                 ? tr("the folder to mirror onto")
                                 : tr("the second folder");
        QHBoxLayout *row = folderRow(first, prompt, what, QStringLiteral("chooseSyncFolder"),
                                     parent, [this] { chooseSyncFolder(); });
        // folderRow adds its SymbolView first, so item 0 is that view; its folder symbol is
        // swapped for a drive.
        static_cast<SymbolView *>(row->itemAt(0)->widget())
            ->setSymbol(symbol("externaldrive.fill"), theme::accentColor());
        content->addLayout(row);
        return;
    }
    for (qsizetype i = 0; i < m_form.destinations.size(); ++i) {
        auto *row = new QHBoxLayout;
        row->addWidget(new SymbolView(symbol("externaldrive.fill"), 13, theme::accentColor(), parent));
        auto *path = new ElidedLabel(QString(), parent);
        // The path takes the width that is left, never more.
        path->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        path->setFont(theme::systemFont(12));
        path->setFullText(abbreviatedPath(m_form.destinations[i]));
        row->addWidget(path, 1);
        auto *remove = new QToolButton(parent);
        remove->setObjectName(QStringLiteral("removeDestination%1").arg(i));
        remove->setAutoRaise(true);
        remove->setIcon(symbols::icon(symbol("trash"), theme::secondaryLabel()));
        remove->setAccessibleName(tr("Remove destination"));
        // The captured index fits this body only; the rebuild after a removal remakes every row
        // with fresh indices.
        connect(remove, &QAbstractButton::clicked, this, [this, i] {
            m_form.removeDestination(int(i));
            rebuild();
        });
        row->addWidget(remove);
        content->addLayout(row);
    }
    auto *add = new AccentButtonStyle(m_form.destinations.isEmpty() ? tr("Add destination")
                                                                    : tr("Add another destination"),
                                      false, parent);
    add->setObjectName(QStringLiteral("addDestination"));
    add->setSymbolName(symbol("plus"));
    connect(add, &QAbstractButton::clicked, this, [this] { addDestination(); });
    content->addWidget(add, 0, Qt::AlignLeft);

    // One box per stored cloud; a toggle edits the form's cloud IDs without a rebuild.
    for (const CloudDestination &cloud : m_settings.get(settingkeys::cloudDestinations)) {
        auto *box = new QCheckBox(cloud.name + QStringLiteral("  ·  s3://") + cloud.bucket, parent);
        box->setIcon(symbols::icon(symbol("icloud.and.arrow.up.fill"), theme::secondaryLabel()));
        box->setFont(theme::systemFont(12));
        box->setChecked(m_form.cloudIDs.contains(cloud.id));
        connect(box, &QCheckBox::toggled, this, [this, id = cloud.id](bool on) {
            if (on)
                m_form.cloudIDs.insert(id);
            else
                m_form.cloudIDs.remove(id);
        });
        content->addWidget(box);
    }
    auto *addCloud = new AccentButtonStyle(tr("Add S3 / Backblaze"), false, parent);
    addCloud->setObjectName(QStringLiteral("addCloud"));
    addCloud->setSymbolName(symbol("icloud.and.arrow.up"));
    connect(addCloud, &QAbstractButton::clicked, this, &BackupJobEditor::openCloudForm);
    content->addWidget(addCloud, 0, Qt::AlignLeft);
    // Shown only while open and only when a maker has been installed.
    if (m_form.showCloudForm && cloudFormMaker()) {
        // The done callback may run after this editor is deleted; the QPointer then turns it into
        // a no-op.
        QPointer<BackupJobEditor> editor(this);
        QWidget *form = cloudFormMaker()(m_settings, parent, [editor] {
            if (editor)
                editor->cloudFormDone();
        });
        // A maker may return no widget, in which case nothing is added.
        if (form) {
            form->setContentsMargins(12, 12, 12, 12);
            content->addWidget(form);
        }
    }
}

void BackupJobEditor::buildSchedule(QVBoxLayout *content)
{
    QWidget *parent = content->parentWidget();
    // Moved into the step four card on every rebuild.
    m_nameFrame->setParent(parent);
    content->addWidget(m_nameFrame);
    // Unlike the frame, the hint is made anew with each body; updateSaveState shows it while the
    // name is empty.
    m_nameHint = label(tr("Give the job a name to save it — it's how it appears here and in History."),
                       10.5, theme::accentColor(), parent);
    m_nameHint->setObjectName(QStringLiteral("nameHint"));
    content->addWidget(m_nameHint);

    auto *chips = new QHBoxLayout;
    chips->setSpacing(6);
    for (const auto &[manual, title] : {std::pair{false, tr("On schedule")}, std::pair{true, tr("Only when I run it")}}) {
        auto *chip = new BackupChip(title, parent);
        chip->setObjectName(manual ? QStringLiteral("manualOnly") : QStringLiteral("onSchedule"));
        makeSingleChoice(chip);
        // Exactly one of the two chips is checked, the one whose flag equals manualOnly.
        chip->setChecked(m_form.manualOnly == manual);
        connect(chip, &QAbstractButton::clicked, this, [this, manual = manual] {
            m_form.manualOnly = manual;
            rebuild();
        });
        chips->addWidget(chip);
    }
    chips->addStretch(1);
    content->addLayout(chips);
    if (m_form.manualOnly) {
        content->addWidget(label(tr("No schedule — the job sits here with a Run now button."), 11,
                                 theme::secondaryLabel(), parent));
    } else {
        auto *times = new QHBoxLayout;
        times->setSpacing(14);
        for (const auto &[title, isStart] : {std::pair{tr("Start"), true}, std::pair{tr("Finish by"), false}}) {
            QLabel *timeLabel = label(title, 12, theme::primaryLabel(), parent);
            times->addWidget(timeLabel);
            // Times write straight into the form without a rebuild, so a half-typed time keeps its
            // cursor.
            auto *edit = new QTimeEdit(isStart ? m_form.start : m_form.end, parent);
            timeLabel->setBuddy(edit);
            edit->setObjectName(isStart ? QStringLiteral("startTime") : QStringLiteral("endTime"));
            edit->setDisplayFormat(QStringLiteral("HH:mm"));
            edit->setAccessibleName(title);
            connect(edit, &QTimeEdit::timeChanged, this, [this, isStart = isStart](QTime time) {
                (isStart ? m_form.start : m_form.end) = time;
            });
            times->addWidget(edit);
        }
        times->addStretch(1);
        content->addLayout(times);
    }
    auto *mount = new QCheckBox(tr("Also start whenever its drive is plugged in"), parent);
    mount->setObjectName(QStringLiteral("runOnMount"));
    mount->setFont(theme::systemFont(12));
    mount->setChecked(m_form.runOnMount);
    // Written to the form without a rebuild, like the time edits above.
    connect(mount, &QCheckBox::toggled, this, [this](bool on) { m_form.runOnMount = on; });
    content->addWidget(mount);
}

// Both pickers keep each choice's stored value as item data. findData returns -1 for a value not
// in the list, and qMax(0, ...) then picks the first item, so an unknown verify value shows Same
// as Settings.
QWidget *BackupJobEditor::buildOptions(QWidget *parent)
{
    auto *options = new QWidget(parent);
    auto *row = new QHBoxLayout(options);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    QLabel *verifyLabel = label(tr("Verification"), 12, theme::primaryLabel(), options);
    row->addWidget(verifyLabel);
    auto *verify = new QComboBox(options);
    // A picker's name on this desktop is its value: its label is read through the buddy.
    verifyLabel->setBuddy(verify);
    verify->setObjectName(QStringLiteral("verification"));
    verify->setAccessibleName(tr("Verification"));
    verify->addItem(tr("Same as Settings"), QStringLiteral("inherit"));
    for (VerifyMode mode : allVerifyModes())
        verify->addItem(displayName(mode), rawValue(mode));
    verify->setCurrentIndex(qMax(0, verify->findData(m_form.verify)));
    connect(verify, &QComboBox::currentIndexChanged, this,
            [this, verify](int) { m_form.verify = verify->currentData().toString(); });
    row->addWidget(verify);
    QLabel *concurrentLabel = label(tr("Files at a time"), 12, theme::primaryLabel(), options);
    row->addWidget(concurrentLabel);
    auto *concurrent = new QComboBox(options);
    concurrentLabel->setBuddy(concurrent);
    concurrent->setObjectName(QStringLiteral("filesAtATime"));
    concurrent->setAccessibleName(tr("Files at a time"));
    for (int choice : BackupJobForm::concurrentChoices())
        concurrent->addItem(choice == 0 ? tr("Automatic") : QString::number(choice), choice);
    concurrent->setCurrentIndex(qMax(0, concurrent->findData(m_form.concurrent)));
    connect(concurrent, &QComboBox::currentIndexChanged, this,
            [this, concurrent](int) { m_form.concurrent = concurrent->currentData().toInt(); });
    row->addWidget(concurrent);
    row->addStretch(1);
    return options;
}

QWidget *BackupJobEditor::buildButtons(QWidget *parent)
{
    auto *buttons = new QWidget(parent);
    auto *column = new QVBoxLayout(buttons);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    m_clashText = label(QString(), 11, theme::errorColor(), buttons);
    m_clashText->setObjectName(QStringLiteral("saveBlockReason"));
    m_clashText->setWordWrap(true);
    column->addWidget(m_clashText);
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    // The label follows whether an existing job is being edited; the true argument makes Save the
    // prominent button.
    m_save = new AccentButtonStyle(m_form.editingJobID ? tr("Save Changes") : tr("Save"), true, buttons);
    m_save->setObjectName(QStringLiteral("save"));
    auto *cancel = new AccentButtonStyle(tr("Cancel"), false, buttons);
    cancel->setObjectName(QStringLiteral("cancel"));
    connect(m_save, &QAbstractButton::clicked, this, &BackupJobEditor::saveJob);
    connect(cancel, &QAbstractButton::clicked, this, &BackupJobEditor::closeForm);
    // Return in the name (or any field that does not add what was typed) saves, when it can.
    a11y::setDefaultButton(this, m_save);
    row->addWidget(m_save);
    row->addWidget(cancel);
    row->addStretch(1);
    column->addLayout(row);
    return buttons;
}

void BackupJobEditor::updateSaveState()
{
    // Before the first rebuild m_save is null and the name hint, frame state and clash text have
    // nothing to update.
    if (!m_save)
        return;
    m_nameHint->setVisible(m_form.nameIsEmpty());
    m_nameFrame->setWantsAttention(m_form.nameIsEmpty());
    m_save->setEnabled(m_form.canSave());
    // A folder clash is the one reason the form cannot show by itself.
    const QString clash = m_form.folderClash();
    // An empty clash hides the text and also clears the Save button's tooltip.
    m_clashText->setText(clash);
    m_clashText->setVisible(!clash.isEmpty());
    m_save->setToolTip(clash);
}

void BackupJobEditor::chooseSource()
{
    Dialogs::FilePanel panel;
    panel.title = m_form.mode == QStringLiteral("backup") ? tr("Choose the folder to sync")
                                                          : tr("Choose the first folder");
    // Starts at the current source, or at home when none has been chosen yet.
    panel.directory = m_form.source.value_or(QDir::homePath());
    Dialogs::current().openFolder(this, panel, [this](std::optional<QString> path) {
        // A cancelled dialog or an empty path leaves the form untouched and skips the rebuild.
        if (!path || path->isEmpty())
            return;
        m_form.setSource(*path);
        rebuild();
    });
}

void BackupJobEditor::addDestination()
{
    Dialogs::FilePanel panel;
    panel.title = tr("The backup lands in a folder inside this location");
    // Always starts at home, whatever destinations are already listed.
    panel.directory = QDir::homePath();
    Dialogs::current().openFolder(this, panel, [this](std::optional<QString> path) {
        if (!path || path->isEmpty())
            return;
        m_form.addDestination(*path);
        rebuild();
    });
}

void BackupJobEditor::chooseSyncFolder()
{
    Dialogs::FilePanel panel;
    panel.title = tr("Choose the folder to keep in sync");
    panel.directory = QDir::homePath();
    Dialogs::current().openFolder(this, panel, [this](std::optional<QString> path) {
        if (!path || path->isEmpty())
            return;
        // Stores the chosen folder through the form's sync-folder setter, then rebuilds so the
        // folder row shows it.
        m_form.setSyncFolder(*path);
        rebuild();
    });
}
