#include "ui/wizard/NotAShootStep.h"

#include "ui/wizard/WizardComponents.h"
#include "ui/wizard/WizardState.h"
#include "ui/wizard/WizardSteps.h"

#include "model/AppSettings.h"
#include "platform/Text.h"
#include "ui/kit/AccentButtonStyle.h"
#include "ui/kit/ElidedLabel.h"
#include "ui/kit/ObviousFieldChrome.h"
#include "ui/kit/ObviousTextFieldStyle.h"
#include "ui/kit/Symbol.h"
#include "ui/kit/Theme.h"
#include "ui/settings/CalendarSettings.h"

#include <QHBoxLayout>

#include <algorithm>
#include <QLineEdit>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace wizard {

namespace {

// A short word keeps its own width; only a longer one gives way in the middle.
class ChipLabel : public ElidedLabel {
public:
    using ElidedLabel::ElidedLabel;
    QSize minimumSizeHint() const override
    {
        const QSize least = ElidedLabel::minimumSizeHint();
        return {std::min(least.width(), sizeHint().width()), least.height()};
    }
};

// One word: the word and a button that removes it, on a faint accent capsule.
class WordChip : public QWidget {
public:
    WordChip(const QString &word, const QString &removeHelp, QWidget *parent) : QWidget(parent)
    {
        auto *label = new ChipLabel(word, this);
        label->setFont(theme::systemFont(11.5, QFont::DemiBold));
        m_remove = new QToolButton(this);
        m_remove->setObjectName(QStringLiteral("removeWord"));
        m_remove->setAutoRaise(true);
        m_remove->setIcon(symbols::icon(symbol("xmark.circle.fill"), theme::secondaryLabel()));
        m_remove->setIconSize(QSize(10, 10));
        m_remove->setToolTip(removeHelp);
        m_remove->setAccessibleName(removeHelp);
        m_remove->setCursor(Qt::PointingHandCursor);
        m_remove->setStyleSheet(
            QStringLiteral("QToolButton { border: none; padding: 0; background: transparent; }"));
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(9, 5, 9, 5);
        row->setSpacing(4);
        row->addWidget(label, 1, Qt::AlignVCenter);
        row->addWidget(m_remove, 0, Qt::AlignVCenter);
        setAccessibleName(word);
        setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    }

    QToolButton *removeButton() const { return m_remove; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(theme::capsule(QRectF(rect())),
                         theme::withOpacity(theme::accentColor(), 0.12));
    }

private:
    QToolButton *m_remove;
};

} // namespace

void addExcludeWord(WizardContext &context)
{
    CalendarSettings::addExcludeKeyword(context.settings, context.state.newExcludeWord);
    context.state.newExcludeWord.clear();
    context.state.notify();
}

QWidget *makeNotAShootPage(WizardContext &context)
{
    auto *page = new QWidget;
    QVBoxLayout *column = pageColumn(page, 14);
    column->addWidget(explanationText(
        QStringLiteral("Some diary entries aren't shoots — pick-ups, viewings, meetings. Add the "
                       "words that give them away and they'll never be used to name a folder."),
        page));

    AppSettings &settings = context.settings;
    auto *chips = new ChipList(
        settings, settingkeys::excludeKeywords,
        [&settings](const QString &word) -> QWidget * {
            auto *chip = new WordChip(word, QStringLiteral("Remove ") + word, nullptr);
            // The list is rebuilt by the removal; the chip goes with it, later.
            QObject::connect(chip->removeButton(), &QToolButton::clicked, chip, [&settings, word] {
                removeWord(settings, settingkeys::excludeKeywords, word);
            });
            return chip;
        },
        page);
    chips->setObjectName(QStringLiteral("excludeWordChips"));
    column->addWidget(chips);

    auto *field = new QLineEdit(context.state.newExcludeWord);
    field->setObjectName(QStringLiteral("newExcludeWord"));
    field->setPlaceholderText(QStringLiteral("Add a word (e.g. consultation)"));
    field->setAccessibleName(QStringLiteral("New word"));
    ObviousFieldChrome *chrome = ObviousTextFieldStyle::apply(field, page);
    chrome->setFixedWidth(220);
    auto *add = new AccentButtonStyle(QStringLiteral("Add"), false, page);
    add->setObjectName(QStringLiteral("addExcludeWord"));
    auto *addRow = new QHBoxLayout;
    addRow->setSpacing(8);
    addRow->addWidget(chrome);
    addRow->addWidget(add);
    addRow->addStretch(1);
    column->addLayout(addRow);

    column->addWidget(smallPrint(
        QStringLiteral("Matching isn't case-sensitive — \"Viewing\" catches \"viewing, Smith "
                       "family\" anywhere in the title. You can change these later in Settings → "
                       "Calendars."),
        page));
    // Room the wrapped texts do not take stays below them.
    column->addStretch(1);

    WizardState &state = context.state;
    const auto refresh = [&state, field, add] {
        if (field->text() != state.newExcludeWord)
            field->setText(state.newExcludeWord);
        add->setEnabled(!text::trimWhitespace(state.newExcludeWord).isEmpty());
    };
    refresh();
    QObject::connect(&state, &WizardState::changed, page, refresh);
    QObject::connect(field, &QLineEdit::textChanged, page, [&state](const QString &typed) {
        if (state.newExcludeWord == typed)
            return;
        state.newExcludeWord = typed;
        state.notify();
    });
    QObject::connect(field, &QLineEdit::returnPressed, page, [&context] { addExcludeWord(context); });
    QObject::connect(add, &QAbstractButton::clicked, page, [&context] { addExcludeWord(context); });
    return page;
}

} // namespace wizard
