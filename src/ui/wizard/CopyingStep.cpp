/*
 * Provides the wizard's file-renaming and copy-options step. renameChoices lists the offered
 * patterns. renameExampleValues takes sample values from the current candidate booking and the
 * settings, and renamePreview puts them into a pattern to show an example file name. Which card is
 * selected is not stored per card: it is worked out from the renameEnabled and renamePattern
 * settings plus state.customRenameSelected, and the choose functions write those and notify.
 * CopyingPage builds one card per choice, a custom card with a bound pattern field, and a foldable
 * advanced card of verification, speed and card-handling options. It redraws whenever either the
 * state or the settings change.
 */
#include "ui/wizard/CopyingStep.h"

#include "model/AppSettings.h"
#include "naming/BookingNameRules.h"
#include "ui/kit/GlassCard.h"
#include "ui/kit/Symbol.h"
#include "ui/kit/Theme.h"
#include "ui/settings/SettingsRows.h"
#include "ui/wizard/BoundCheckBox.h"
#include "ui/wizard/WizardComponents.h"
#include "ui/wizard/WizardState.h"
#include "ui/wizard/WizardSteps.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QRadioButton>
#include <QVBoxLayout>

namespace wizard {

namespace sk = settingkeys;

namespace {

// Sample values for the examples: the client name is used when the booking gives none, and the
// camera name and extension stand for a file straight off the card.
const QString sampleClient = QStringLiteral("Sarah & James");
const QString cameraBase = QStringLiteral("DSC_1234");
const QString cameraExtension = QStringLiteral(".NEF");

} // namespace

const QList<RenameChoice> &renameChoices()
{
    // The entry without a pattern means renaming is off. CopyingPage::refresh indexes its cards by
    // position in this list, so the order here is the card order.
    static const QList<RenameChoice> choices = {
        {QStringLiteral("Keep the original file names"), std::nullopt},
        {QStringLiteral("Client name + number"), QStringLiteral("{name}_{seq}")},
        {QStringLiteral("Shoot folder + number"), QStringLiteral("{folder}_{seq}")},
        {QStringLiteral("Date shot + number"), QStringLiteral("{date}_{seq}")},
        {QStringLiteral("Date copied (today) + number"), QStringLiteral("{today}_{seq}")},
    };
    return choices;
}

RenameExampleValues renameExampleValues(const WizardContext &context)
{
    const std::optional<ShootEvent> booking = context.state.currentCandidate();
    RenameExampleValues values;
    if (booking)
        values.clientName = BookingNameRules::cleanNamePart(booking->title,
                                                            context.settings.get(sk::shootTypes));
    // No booking, or a title that cleans down to nothing, gives the sample client.
    if (values.clientName.isEmpty())
        values.clientName = sampleClient;
    values.folder = bookingNamePreview(context);
    values.today = dayFormatter(context.now());
    // With no booking, the shot date is shown as today.
    values.shotDate = booking ? dayFormatter(booking->start) : values.today;
    return values;
}

// Unlike the copy's own naming, the example cleans nothing and never falls back to the camera's
// name: it shows exactly what the typed pattern says.
QString renamePreview(const std::optional<QString> &pattern, const RenameExampleValues &values)
{
    // Turning renaming off keeps the camera's name, so the example just says it is unchanged.
    if (!pattern)
        return cameraBase + cameraExtension + QStringLiteral(" — unchanged");
    QString text = *pattern;
    text.replace(QLatin1String("{name}"), values.clientName);
    text.replace(QLatin1String("{folder}"), values.folder);
    text.replace(QLatin1String("{orig}"), cameraBase);
    // Example: "{name}_{seq}" with the sample client gives "Sarah & James_0001.NEF".
    text.replace(QLatin1String("{seq}"), QLatin1String("0001"));
    text.replace(QLatin1String("{date}"), values.shotDate);
    text.replace(QLatin1String("{today}"), values.today);
    return text + cameraExtension;
}

QString renamePreview(const WizardContext &context, const std::optional<QString> &pattern)
{
    if (!pattern)
        return renamePreview(pattern, RenameExampleValues{});
    return renamePreview(pattern, renameExampleValues(context));
}

bool isCustomRenameSelected(const WizardContext &context)
{
    // The custom flag wins even when the stored pattern matches an offered one. With renaming off,
    // custom shows only if the flag is set. Otherwise custom means a stored pattern that none of
    // the offered patterns equals; for example "{orig}_{seq}" is custom.
    if (context.state.customRenameSelected)
        return true;
    if (!context.settings.get(sk::renameEnabled))
        return false;
    const QString stored = context.settings.get(sk::renamePattern);
    for (const RenameChoice &choice : renameChoices())
        if (choice.pattern && *choice.pattern == stored)
            return false;
    return true;
}

bool isRenameChoiceSelected(const WizardContext &context, const std::optional<QString> &pattern)
{
    // While custom is selected, no offered card is. The pattern-less card stands for renaming off.
    if (isCustomRenameSelected(context))
        return false;
    const bool renaming = context.settings.get(sk::renameEnabled);
    if (!pattern)
        return !renaming;
    return renaming && context.settings.get(sk::renamePattern) == *pattern;
}

void chooseRenamePattern(WizardContext &context, const std::optional<QString> &pattern)
{
    context.settings.set(sk::renameEnabled, pattern.has_value());
    // Choosing to keep original names leaves the stored pattern as it was, so returning to a
    // pattern card finds it again.
    if (pattern)
        context.settings.set(sk::renamePattern, *pattern);
    // Clearing the flag lets the stored pattern alone decide the selection again.
    context.state.customRenameSelected = false;
    context.state.notify();
}

void chooseCustomRename(WizardContext &context)
{
    // The stored pattern is left as is; it becomes the starting text in the custom editor.
    context.settings.set(sk::renameEnabled, true);
    context.state.customRenameSelected = true;
    context.state.notify();
}

QString copySpeedLabel(qint64 files)
{
    // Example: 4 gives "Copy 4 files at a time".
    return QStringLiteral("Copy %1 files at a time").arg(files);
}

namespace {

QFont captionFont()
{
    QFont font = theme::systemFont(9, QFont::Bold);
    // Letter spacing is absolute, 1.2 pixels, on a 9-point bold font.
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    return font;
}

// "ADVANCED OPTIONS" in the caption look with a chevron that points down while the options are
// open. Checked mirrors the open state.
class DisclosureButton : public QAbstractButton {
public:
    explicit DisclosureButton(QWidget *parent) : QAbstractButton(parent)
    {
        setText(QStringLiteral("ADVANCED OPTIONS"));
        setAccessibleName(QStringLiteral("Advanced options"));
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    QSize sizeHint() const override
    {
        const QFontMetrics metrics(captionFont());
        // Width is the text plus the 6-pixel gap, the 8-pixel chevron and 2 spare pixels. Height
        // is the 4-pixel top padding plus the taller of the text and the chevron, plus 2.
        return {metrics.horizontalAdvance(text()) + spacing + chevron + 2,
                topPadding + qMax(metrics.height(), chevron) + 2};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRect body = rect().adjusted(0, topPadding, 0, 0);
        painter.setFont(captionFont());
        painter.setPen(theme::withOpacity(theme::secondaryLabel(), 0.7));
        const int textWidth = QFontMetrics(captionFont()).horizontalAdvance(text());
        painter.drawText(QRect(body.left(), body.top(), textWidth + 1, body.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, text());
        const QRectF mark(body.left() + textWidth + spacing,
                          body.center().y() - chevron / 2.0 + 0.5, chevron, chevron);
        // The painter moves to the chevron's centre, turns 90 degrees when checked and moves back.
        // The right-pointing chevron thus turns in place to point down.
        painter.translate(mark.center());
        if (isChecked())
            painter.rotate(90);
        painter.translate(-mark.center());
        symbols::paint(painter, mark, symbol("chevron.right"), theme::secondaryLabel());
        if (theme::showsFocusRing(this)) {
            // The rotation is dropped first, so the focus ring is drawn square to the button.
            painter.resetTransform();
            theme::paintFocusRing(painter, theme::continuousRoundedRect(QRectF(body), 4));
        }
    }

private:
    static constexpr int topPadding = 4;
    static constexpr int spacing = 6;
    static constexpr int chevron = 8;
};

QVBoxLayout *optionSection(const QString &title, QVBoxLayout *parentColumn, QWidget *card)
{
    // The section layout is handed to parentColumn, which takes ownership; its widgets are
    // parented to the card.
    auto *section = new QVBoxLayout;
    section->setSpacing(6);
    section->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    section->addWidget(sectionCaption(title, card));
    parentColumn->addLayout(section);
    return section;
}

class CopyingPage : public QWidget {
public:
    explicit CopyingPage(WizardContext &context) : m_context(context)
    {
        m_column = pageColumn(this, 14);
        m_column->addWidget(wrappedText(
            QStringLiteral("How should the files themselves be named as they copy?"), 13, true,
            this));
        for (const RenameChoice &choice : renameChoices()) {
            ChoiceCard *card = makeOfferedCard(choice);
            m_offered.append(card);
            m_column->addWidget(card);
        }
        m_custom = makeCustomCard();
        m_column->addWidget(m_custom);
        m_editor = customEditor();
        m_column->addWidget(m_editor);
        m_disclosure = new DisclosureButton(this);
        m_disclosure->setObjectName(QStringLiteral("copyAdvancedDisclosure"));
        // The open state lives in the wizard state, not the button. refresh() sets the button from
        // it, so the state and the button cannot disagree.
        connect(m_disclosure, &QAbstractButton::clicked, this, [this] {
            m_context.state.showCopyAdvanced = !m_context.state.showCopyAdvanced;
            m_context.state.notify();
        });
        m_column->addWidget(m_disclosure);
        m_advanced = advancedCard();
        m_column->addWidget(m_advanced);

        // The example depends on the booking and on naming settings as well: any change redraws.
        connect(&m_context.state, &WizardState::changed, this, [this] { refresh(); });
        // Changes made elsewhere, such as a pattern typed in the editor or a mode picked in the
        // advanced card, reach this page through the settings signal.
        connect(&m_context.settings, &AppSettings::changed, this, [this] { refresh(); });
        refresh();
    }

private:
    ChoiceCard *makeOfferedCard(const RenameChoice &choice)
    {
        auto *card = new ChoiceCard(choice.pattern ? symbol("pencil") : symbol("doc"), choice.label,
                                    QString(), false, this);
        // The label doubles as the object name.
        card->setObjectName(choice.label);
        connect(card, &QAbstractButton::clicked, this,
                [this, pattern = choice.pattern] { chooseRenamePattern(m_context, pattern); });
        return card;
    }

    ChoiceCard *makeCustomCard()
    {
        auto *card = new ChoiceCard(symbol("slider.horizontal.3"), QStringLiteral("Custom pattern"),
                                    QString(), false, this);
        card->setObjectName(QStringLiteral("Custom pattern"));
        connect(card, &QAbstractButton::clicked, this, [this] { chooseCustomRename(m_context); });
        return card;
    }

    QWidget *customEditor()
    {
        auto *editor = new QWidget(this);
        editor->setObjectName(QStringLiteral("customRenameEditor"));
        auto *column = new QVBoxLayout(editor);
        column->setContentsMargins(8, 0, 0, 0);
        column->setSpacing(6);
        column->setAlignment(Qt::AlignTop | Qt::AlignLeft);
        // The field writes renamePattern itself as it is edited. The settings signal then redraws
        // the custom card's example.
        QLineEdit *field = settingsui::boundLineEdit(m_context.settings, sk::renamePattern,
                                                     QStringLiteral("Pattern"), nullptr);
        field->setObjectName(QStringLiteral("renamePattern"));
        // Shows the start of a long pattern rather than its end.
        field->setCursorPosition(0); // a long pattern shows its start
        QWidget *chrome = settingsui::framed(field, editor);
        chrome->setFixedWidth(260);
        column->addWidget(chrome);
        column->addWidget(smallPrint(
            QStringLiteral("{name} client · {folder} shoot folder · {orig} original · {seq} "
                           "0001… · {date} shot · {today} copied"),
            editor));
        return editor;
    }

    QWidget *advancedCard()
    {
        auto *card = new GlassCard(this);
        card->setObjectName(QStringLiteral("copyAdvancedOptions"));
        card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        auto *column = new QVBoxLayout(card);
        column->setContentsMargins(14, 14, 14, 14);
        column->setSpacing(14);
        column->setAlignment(Qt::AlignTop | Qt::AlignLeft);
        AppSettings &settings = m_context.settings;
        const QFont optionFont = theme::systemFont(12.5);

        QVBoxLayout *verification = optionSection(QStringLiteral("Verification"), column, card);
        auto *group = new QButtonGroup(card);
        const QList<std::pair<VerifyMode, QString>> modes = {
            {VerifyMode::xxhash, QStringLiteral("xxHash64 (recommended) — bit-for-bit, fast")},
            {VerifyMode::size, QStringLiteral("File size only (fastest)")},
            {VerifyMode::checksum,
             QStringLiteral("SHA-256 (slowest — only if a client demands it)")},
        };
        for (const auto &[mode, label] : modes) {
            auto *radio = new QRadioButton(label, card);
            radio->setObjectName(QStringLiteral("verify-") + rawValue(mode));
            // Each button's id is the mode's integer value, so idClicked maps straight back to a
            // VerifyMode.
            group->addButton(radio, int(mode));
            verification->addWidget(radio);
        }
        auto showVerify = [group, &settings] {
            // A stored mode with no matching button leaves the group as it was.
            if (QAbstractButton *button = group->button(int(settings.get(sk::verifyMode))))
                button->setChecked(true);
        };
        showVerify();
        connect(group, &QButtonGroup::idClicked, card, [&settings](int id) {
            settings.set(sk::verifyMode, static_cast<VerifyMode>(id));
        });
        // Keeps the radios in step when the mode is changed elsewhere.
        settingsui::follow(settings, card, {SettingKey::verifyMode}, showVerify);

        QVBoxLayout *speed = optionSection(QStringLiteral("Speed"), column, card);
        QCheckBox *automatic = boundCheckBox(
            settings, sk::concurrentFilesAutomatic,
            QStringLiteral("Choose copy speed automatically (recommended)"), card);
        automatic->setFont(optionFont);
        speed->addWidget(automatic);
        m_stepperRow = new QWidget(card);
        auto *stepperLayout = new QHBoxLayout(m_stepperRow);
        stepperLayout->setContentsMargins(0, 0, 0, 0);
        stepperLayout->setSpacing(10);
        m_stepperLabel = new QLabel(m_stepperRow);
        m_stepperLabel->setFont(optionFont);
        m_stepperLabel->setObjectName(QStringLiteral("copySpeedLabel"));
        // The stepper allows 1 to 16 files at a time.
        auto *stepper =
            new settingsui::SettingStepper(settings, sk::concurrentFiles, 1, 16, false, m_stepperRow);
        stepper->setAccessibleName(QStringLiteral("Files copied at a time"));
        m_stepperLabel->setBuddy(stepper);
        stepperLayout->addWidget(m_stepperLabel);
        stepperLayout->addWidget(stepper);
        stepperLayout->addStretch(1);
        speed->addWidget(m_stepperRow);

        QVBoxLayout *cards = optionSection(QStringLiteral("Cards"), column, card);
        const QList<std::pair<Setting<bool>, QString>> toggles = {
            {sk::autoStartCopy, QStringLiteral("Start copying automatically when a card is inserted")},
            {sk::copyOneCardAtATime, QStringLiteral("Copy one card at a time (recommended)")},
            {sk::preserveFolderStructure,
             QStringLiteral("Keep the card's folder structure (DCIM etc.)")},
        };
        for (const auto &[setting, label] : toggles) {
            QCheckBox *box = boundCheckBox(settings, setting, label, card);
            box->setFont(optionFont);
            cards->addWidget(box);
        }
        return card;
    }

    void refresh()
    {
        // The examples follow the booking and the settings: one set of values for every card.
        const RenameExampleValues values = renameExampleValues(m_context);
        const QList<RenameChoice> &choices = renameChoices();
        // m_offered was filled in the same order as renameChoices(), one card each, so index i
        // pairs each card with its choice.
        for (qsizetype i = 0; i < choices.size(); ++i) {
            m_offered[i]->setSubtitle(renamePreview(choices[i].pattern, values));
            m_offered[i]->setSelected(isRenameChoiceSelected(m_context, choices[i].pattern));
        }
        const bool custom = isCustomRenameSelected(m_context);
        // While custom is selected, its subtitle shows the stored pattern's example; otherwise it
        // shows a prompt.
        m_custom->setSubtitle(custom ? renamePreview(m_context.settings.get(sk::renamePattern), values)
                                     : QStringLiteral("Build your own from the tokens"));
        m_custom->setSelected(custom);
        m_editor->setVisible(custom);

        const bool open = m_context.state.showCopyAdvanced;
        m_disclosure->setChecked(open);
        m_disclosure->update();
        m_advanced->setVisible(open);
        const AppSettings &settings = m_context.settings;
        // The manual stepper shows only when automatic speed is off.
        m_stepperRow->setVisible(!settings.get(sk::concurrentFilesAutomatic));
        m_stepperLabel->setText(copySpeedLabel(settings.get(sk::concurrentFiles)));
    }

    WizardContext &m_context;
    QVBoxLayout *m_column = nullptr;
    QList<ChoiceCard *> m_offered;
    ChoiceCard *m_custom = nullptr;
    QWidget *m_editor = nullptr;
    DisclosureButton *m_disclosure = nullptr;
    QWidget *m_advanced = nullptr;
    QWidget *m_stepperRow = nullptr;
    QLabel *m_stepperLabel = nullptr;
};

} // namespace

QWidget *makeCopyingPage(WizardContext &context)
{
    return new CopyingPage(context);
}

} // namespace wizard
