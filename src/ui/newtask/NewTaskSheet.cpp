/*
 * Builds the new-task dialog as two stacked pages, a preset chooser and a step form, and keeps
 * every widget in step with a NewTaskState model. Controls forward user actions to the model's
 * slots; the model's changed signal calls refresh, which picks the page, runs each section's
 * refresh helper, rebuilds the tab order and moves focus when the page has changed. The card,
 * preset, mirror and cloud row lists are rebuilt only when the data they were built from differs
 * from what the m_built members remember. The cloud form comes from one factory shared by all
 * sheets and set through setCloudFormFactory; without it the cloud button stays disabled.
 */
#include "ui/newtask/NewTaskSheet.h"

#include "app/AppState.h"
#include "model/AppSettings.h"
#include "ui/kit/AccentButtonStyle.h"
#include "ui/kit/Accessibility.h"
#include "ui/kit/CloudDestinationLabel.h"
#include "ui/kit/Dialogs.h"
#include "ui/kit/Divider.h"
#include "ui/kit/Formatters.h"
#include "ui/kit/GlassCard.h"
#include "ui/kit/GlowingDot.h"
#include "ui/kit/LinkButton.h"
#include "ui/kit/ObviousFieldChrome.h"
#include "ui/kit/ObviousTextFieldStyle.h"
#include "ui/kit/ScreenFit.h"
#include "ui/kit/Spinner.h"
#include "ui/kit/Symbol.h"
#include "ui/kit/Theme.h"
#include "ui/newtask/NewTaskParts.h"
#include "ui/newtask/NewTaskState.h"

#include <QDir>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSpinBox>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace sk = settingkeys;

namespace {

// A function-local static, so the one factory exists from first use and is shared by every sheet.
NewTaskSheet::CloudFormFactory &cloudFormFactory()
{
    static NewTaskSheet::CloudFormFactory factory;
    return factory;
}

// Plain-text format so names from disk or settings are shown literally; the colour goes through
// the palette's WindowText role.
QLabel *makeLabel(const QString &text, const QFont &font, const QColor &colour,
                  QWidget *parent = nullptr)
{
    auto *label = new QLabel(text, parent);
    label->setFont(font);
    label->setTextFormat(Qt::PlainText);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

QVBoxLayout *column(QWidget *host, int spacing, const QMargins &margins = {})
{
    auto *layout = new QVBoxLayout(host);
    layout->setSpacing(spacing);
    layout->setContentsMargins(margins);
    return layout;
}

QHBoxLayout *row(int spacing)
{
    auto *layout = new QHBoxLayout;
    layout->setSpacing(spacing);
    layout->setContentsMargins(0, 0, 0, 0);
    return layout;
}

void clearLayout(QVBoxLayout *layout)
{
    // Takes items until the layout is empty; widgets are hidden at once so they vanish from the
    // page now, and are deleted once control returns to the event loop.
    while (QLayoutItem *item = layout->takeAt(0)) {
        // Later: the row's own button may be what asked for this.
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
}

// The focusable widgets below `layout`, in the order the layouts place them (reading order).
void collectFocusChain(QLayout *layout, QList<QWidget *> &chain)
{
    // Depth-first over nested layouts, so widgets inside a widget's own layout follow that widget
    // in the chain.
    for (int index = 0; index < layout->count(); ++index) {
        QLayoutItem *item = layout->itemAt(index);
        if (QWidget *widget = item->widget()) {
            // A scroll area marks where its rows go (it takes no focus itself).
            if ((widget->focusPolicy() & Qt::TabFocus) || qobject_cast<QScrollArea *>(widget))
                chain.append(widget);
            if (widget->layout())
                collectFocusChain(widget->layout(), chain);
        } else if (QLayout *inner = item->layout()) {
            collectFocusChain(inner, chain);
        }
    }
}

// The chooser page's ground: a diagonal warm gradient around the accent.
class ChooserPage : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // The gradient runs corner to corner of the page's current rect, so it stretches with the
        // page.
        QLinearGradient gradient(rect().topLeft(), rect().bottomRight());
        gradient.setColorAt(0.0, QColor::fromRgbF(0.97f, 0.64f, 0.50f));
        gradient.setColorAt(0.45, theme::accentColor());
        gradient.setColorAt(1.0, QColor::fromRgbF(0.82f, 0.36f, 0.23f));
        painter.fillRect(rect(), gradient);
    }
};

// The mode summary row: a faint accent capsule-like rectangle with a soft accent border.
class ModeRow : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPainterPath shape =
            theme::continuousRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10);
        painter.fillPath(shape, theme::withOpacity(theme::accentColor(), 0.15));
        painter.strokePath(shape, QPen(theme::accentSoft(), 1));
    }
};

// "Advanced options": the whole header row is one button; its children only draw.
class AdvancedToggle : public QAbstractButton {
public:
    using QAbstractButton::QAbstractButton;

protected:
    void paintEvent(QPaintEvent *) override
    {
        // Draws nothing but the focus ring; the step header and chevron inside it paint the rest.
        if (!theme::showsFocusRing(this))
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        theme::paintFocusRing(painter, theme::continuousRoundedRect(QRectF(rect()), 6));
    }
};

// A stepper whose value reads "+0", "+3" or "-2".
class ShiftStepper : public QSpinBox {
public:
    ShiftStepper(int bound, QWidget *parent) : QSpinBox(parent)
    {
        // A symmetric range, e.g. bound 23 allows -23 to +23.
        setRange(-bound, bound);
        setSingleStep(1);
        setAlignment(Qt::AlignRight);
        QFont digits = theme::systemFont(12, QFont::Normal, theme::FontDesign::Monospaced);
        setFont(digits);
        // Fixed width so the three steppers line up in their column.
        setFixedWidth(86);
    }

protected:
    QString textFromValue(int value) const override { return NewTaskState::signedNumber(value); }
    int valueFromText(const QString &text) const override
    {
        // A leading '+' is dropped before parsing; text toInt cannot read, such as a lone '-',
        // gives 0.
        QString digits = text.trimmed();
        if (digits.startsWith(QLatin1Char('+')))
            digits.remove(0, 1);
        return digits.toInt();
    }
    QValidator::State validate(QString &text, int &) const override
    {
        // Allows an optional sign and up to three digits, which includes the partial entries ""
        // and "-" while typing; anything else is rejected as Invalid rather than Intermediate.
        static const QRegularExpression pattern(QStringLiteral("^[+-]?\\d{0,3}$"));
        return pattern.match(text.trimmed()).hasMatch() ? QValidator::Acceptable
                                                        : QValidator::Invalid;
    }
};

// A row of the destination step inside a glass card: a symbol, two lines and trailing controls.
struct CardRow {
    GlassCard *card;
    QHBoxLayout *layout;
};

CardRow cardRow(const QString &symbolName, qreal symbolSize, int vertical, QWidget *parent)
{
    auto *card = new GlassCard(parent);
    auto *layout = new QHBoxLayout(card);
    // Two more pixels below than above the row's content.
    layout->setContentsMargins(12, vertical, 12, vertical + 2);
    layout->setSpacing(10);
    // Each row's symbol sits in a 24-wide frame, so titles start at the same x whatever the
    // symbol's size.
    layout->addWidget(new NewTaskSymbol(symbolName, symbolSize, theme::accentColor(), 24, card));
    return {card, layout};
}

// The optional out-parameters hand back the two labels so a refresh can later change their text.
QWidget *twoLines(const QString &title, const QFont &titleFont, const QString &path,
                  QWidget *parent, QLabel **titleLabel = nullptr,
                  NewTaskElidedLabel **pathLabel = nullptr)
{
    auto *box = new QWidget(parent);
    box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *layout = column(box, 1);
    auto *top = makeLabel(title, titleFont, theme::primaryLabel(), box);
    auto *bottom = new NewTaskElidedLabel(theme::systemFont(10.5), theme::mutedColor(), box);
    bottom->setText(path);
    layout->addWidget(top);
    layout->addWidget(bottom);
    if (titleLabel)
        *titleLabel = top;
    if (pathLabel)
        *pathLabel = bottom;
    return box;
}

} // namespace

// Replaces the shared factory; sheets read it during refreshCloudForm, so an open sheet picks up
// the change at its next refresh.
void NewTaskSheet::setCloudFormFactory(CloudFormFactory factory)
{
    cloudFormFactory() = std::move(factory);
}

// The model is a child of the sheet and is deleted with it.
NewTaskSheet::NewTaskSheet(AppState &state, AppSettings &settings, QWidget *parent)
    : QDialog(parent), m_state(state), m_settings(settings),
      m_model(new NewTaskState(state, settings, this))
{
    // A sheet: window-modal on its parent, shown with open().
    setWindowModality(Qt::WindowModal);
    setWindowTitle(QStringLiteral("New copy task"));
    // The sheet scrolls where its screen, or the window it belongs to, is shorter than it.
    setFixedSize(screenfit::boundedSheet(*this, QSize(480, 580)));

    // Page 0 is the chooser and page 1 the form; refresh, keyPressEvent and focusNewPage rely on
    // these indexes.
    m_pages = new QStackedLayout(this);
    m_pages->setContentsMargins(0, 0, 0, 0);
    m_pages->addWidget(buildChooser());
    m_pages->addWidget(buildForm());

    // refresh also runs once now, so the widgets match the model before the sheet is shown.
    connect(m_model, &NewTaskState::changed, this, &NewTaskSheet::refresh);
    refresh();
}

NewTaskSheet::~NewTaskSheet() = default;

void NewTaskSheet::showEvent(QShowEvent *event)
{
    // The base class handles the show first; the model is opened only after that.
    QDialog::showEvent(event);
    // Every presentation is a new sheet; it opens once, when first shown.
    if (!m_opened) {
        m_opened = true;
        // Done here rather than in the constructor, so the model starts its work only when the
        // sheet is actually presented.
        m_model->open();
        focusNewPage();
    }
}

void NewTaskSheet::keyPressEvent(QKeyEvent *event)
{
    const bool isReturn = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Return or Enter with no modifier starts the task on the form page when the model allows it
    // and is otherwise swallowed, so QDialog's default handling of Return never accepts or closes
    // the sheet.
    if (isReturn && event->modifiers() == Qt::NoModifier) {
        if (m_pages->currentIndex() == 1 && m_model->startEnabled())
            start();
        return;
    }
    QDialog::keyPressEvent(event);
}

QWidget *NewTaskSheet::buildChooser()
{
    auto *page = new ChooserPage(this);
    page->setObjectName(QStringLiteral("chooserPage"));
    auto *layout = column(page, 0, QMargins(24, 24, 24, 24));

    auto *closeRow = row(0);
    closeRow->addStretch();
    // Size 11 with padding 7 makes a 25-pixel translucent white circle that reads on the gradient.
    auto *close = new NewTaskIconButton(symbol("xmark"), 11, theme::withOpacity(Qt::white, 0.8),
                                        theme::withOpacity(Qt::white, 0.18), 7,
                                        QStringLiteral("Close"), page);
    close->setObjectName(QStringLiteral("chooserClose"));
    m_chooserClose = close;
    connect(close, &QAbstractButton::clicked, this, &QDialog::reject);
    closeRow->addWidget(close);
    layout->addLayout(closeRow);

    auto *titles = new QVBoxLayout;
    titles->setSpacing(4);
    titles->setContentsMargins(0, 2, 0, 0);
    auto *title =
        makeLabel(QStringLiteral("New copy task"),
                  theme::systemFont(30, QFont::Black, theme::FontDesign::Rounded), Qt::white, page);
    title->setAlignment(Qt::AlignHCenter);
    auto *subtitle = makeLabel(QStringLiteral("How should it run?"), theme::systemFont(13.5),
                               theme::withOpacity(Qt::white, 0.85), page);
    subtitle->setAlignment(Qt::AlignHCenter);
    titles->addWidget(title);
    titles->addWidget(subtitle);
    layout->addLayout(titles);
    layout->addSpacing(20);
    // The stretches above and below the cards split spare height, keeping the cards vertically
    // centred on the page.
    layout->addStretch(1);

    auto *presetCard = new NewTaskWhiteCard(page);
    presetCard->setObjectName(QStringLiteral("presetCard"));
    // The card's own margins leave room for its shadow (6 across, 2 above, 12 below).
    auto *presetLayout = column(presetCard, 10, QMargins(6 + 16, 2 + 16, 6 + 16, 12 + 16));
    auto *presetTitle = row(9);
    presetTitle->addWidget(
        new NewTaskSymbol(symbol("slider.horizontal.3"), 19, theme::accentColor(), 0, presetCard));
    presetTitle->addWidget(
        makeLabel(QStringLiteral("Use a Preset"),
                  theme::systemFont(17, QFont::Black, theme::FontDesign::Rounded),
                  QColor::fromRgbF(0, 0, 0, 0.8f), presetCard));
    presetTitle->addStretch();
    presetLayout->addLayout(presetTitle);
    // Many presets scroll inside the card rather than squeezing their rows.
    m_presetScroll = new QScrollArea(presetCard);
    m_presetScroll->setFocusPolicy(Qt::NoFocus); // its controls take the focus; it follows them
    m_presetScroll->setObjectName(QStringLiteral("presetScroll"));
    m_presetScroll->setFrameShape(QFrame::NoFrame);
    m_presetScroll->setWidgetResizable(true);
    m_presetScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *rowsHost = new QWidget(m_presetScroll);
    // The card's white shows through the scroll area.
    QPalette clear = m_presetScroll->palette();
    clear.setColor(QPalette::Window, Qt::transparent);
    clear.setColor(QPalette::Base, Qt::transparent);
    // The scroll area, its viewport and the rows' host each get the transparent palette and stop
    // filling, since any one of them would otherwise paint over the card's white.
    for (QWidget *layer :
         {static_cast<QWidget *>(m_presetScroll), m_presetScroll->viewport(), rowsHost}) {
        layer->setPalette(clear);
        layer->setAutoFillBackground(false);
    }
    // Preset rows go into this layout; refreshPresets fills it and refills it when presets change.
    m_presetRows = column(rowsHost, 8);
    m_presetScroll->setWidget(rowsHost);
    presetLayout->addWidget(m_presetScroll);
    layout->addWidget(presetCard);
    // 14 between the cards, less the shadow room the two cards already leave.
    layout->addSpacing(0);

    auto *manual = new NewTaskManualCard(page);
    manual->setObjectName(QStringLiteral("manualCard"));
    // Choosing manual goes straight to the model; the switch to the form arrives through changed
    // and refresh.
    connect(manual, &QAbstractButton::clicked, m_model, &NewTaskState::chooseManual);
    layout->addWidget(manual);
    layout->addSpacing(26);
    layout->addStretch(1);
    return page;
}

QWidget *NewTaskSheet::buildForm()
{
    auto *page = new QWidget(this);
    page->setObjectName(QStringLiteral("formPage"));
    // The form page paints itself opaque in the window background, unlike the chooser's gradient.
    page->setAutoFillBackground(true);
    QPalette palette = page->palette();
    palette.setColor(QPalette::Window, theme::windowBackground());
    page->setPalette(palette);
    auto *layout = column(page, 0);
    layout->addWidget(buildHeaderBar());
    layout->addWidget(new Divider(page));

    auto *scroll = new QScrollArea(page);
    scroll->setFocusPolicy(Qt::NoFocus); // its controls take the focus; it follows them
    scroll->setObjectName(QStringLiteral("formScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget(scroll);
    content->setObjectName(QStringLiteral("formContent"));
    content->setAutoFillBackground(true);
    // The scroll content reuses the page's palette so the scrolled area matches the bar and footer
    // around it.
    content->setPalette(palette);
    // Sections in reading order; each refresh helper shows, hides and renumbers its own.
    auto *sections = column(content, 22, QMargins(22, 22, 22, 22));
    sections->addWidget(buildModeRow());
    sections->addWidget(buildSourceSection());
    sections->addWidget(buildDestinationSection());
    sections->addWidget(buildNameSection());
    sections->addWidget(buildAdvancedSection());
    sections->addStretch();
    scroll->setWidget(content);
    // Stretch 1 gives all spare height to the scrolling middle, keeping the header bar and footer
    // fixed.
    layout->addWidget(scroll, 1);

    layout->addWidget(new Divider(page));
    layout->addWidget(buildFooter());
    return page;
}

QWidget *NewTaskSheet::buildHeaderBar()
{
    auto *bar = new QWidget(this);
    auto *layout = new QHBoxLayout(bar);
    layout->setContentsMargins(22, 14, 22, 14);
    layout->setSpacing(8);
    layout->addWidget(glowingDot(bar));
    layout->addWidget(makeLabel(QStringLiteral("New copy task"),
                                theme::systemFont(16, QFont::Bold, theme::FontDesign::Rounded),
                                theme::primaryLabel(), bar));
    layout->addStretch();
    auto *close = new NewTaskIconButton(symbol("xmark"), 10, theme::mutedColor(),
                                        theme::withOpacity(theme::primaryLabel(), 0.06), 6,
                                        QStringLiteral("Close"), bar);
    close->setObjectName(QStringLiteral("formClose"));
    m_formClose = close;
    // Both close buttons reject the dialog, the same as Cancel.
    connect(close, &QAbstractButton::clicked, this, &QDialog::reject);
    layout->addWidget(close);
    return bar;
}

QWidget *NewTaskSheet::buildModeRow()
{
    m_modeRow = new ModeRow(this);
    m_modeRow->setObjectName(QStringLiteral("modeRow"));
    auto *layout = new QHBoxLayout(m_modeRow);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->setSpacing(8);
    m_modeSymbol = new NewTaskSymbol(symbol("hand.point.up.left.fill"), 11, theme::accentColor(), 0,
                                     m_modeRow);
    // Empty at first; refresh writes "Manual copy" or the preset's name.
    m_modeText = makeLabel(QString(), theme::systemFont(12, QFont::DemiBold), theme::primaryLabel(),
                           m_modeRow);
    m_modeText->setObjectName(QStringLiteral("modeText"));
    auto *change = new LinkButton(QStringLiteral("Change"), m_modeRow);
    change->setObjectName(QStringLiteral("changeMode"));
    // Change hands control back to the model, which decides what the sheet shows next.
    connect(change, &QAbstractButton::clicked, m_model, &NewTaskState::resetMode);
    layout->addWidget(m_modeSymbol);
    layout->addWidget(m_modeText);
    layout->addWidget(change);
    layout->addStretch();
    return m_modeRow;
}

QWidget *NewTaskSheet::buildSourceSection()
{
    m_sourceSection = new QWidget(this);
    m_sourceSection->setObjectName(QStringLiteral("sourceSection"));
    auto *layout = column(m_sourceSection, 10);
    m_sourceHeader =
        new NewTaskStepHeader(1, QStringLiteral("What do you want to copy?"), m_sourceSection);
    m_sourceHeader->setObjectName(QStringLiteral("sourceHeader"));
    layout->addWidget(m_sourceHeader);
    m_noCards = makeLabel(QStringLiteral("No memory cards detected right now."),
                          theme::systemFont(11.5), theme::mutedColor(), m_sourceSection);
    m_noCards->setObjectName(QStringLiteral("noCards"));
    layout->addWidget(m_noCards);
    // Card rows go between the no-cards note and the folder row; refreshSource fills this layout.
    m_cardRows = new QVBoxLayout;
    m_cardRows->setSpacing(8);
    layout->addLayout(m_cardRows);
    m_folderRow = new NewTaskSourceRow(symbol("folder.fill"), m_sourceSection);
    m_folderRow->setObjectName(QStringLiteral("folderSourceRow"));
    // The folder row opens a folder panel instead of selecting directly.
    connect(m_folderRow, &QAbstractButton::clicked, this, &NewTaskSheet::chooseSourceFolder);
    layout->addWidget(m_folderRow);
    return m_sourceSection;
}

QWidget *NewTaskSheet::buildDestinationSection()
{
    m_destinationSection = new QWidget(this);
    m_destinationSection->setObjectName(QStringLiteral("destinationSection"));
    auto *layout = column(m_destinationSection, 10);
    m_destinationHeader = new NewTaskStepHeader(
        2, QStringLiteral("Where do you want to copy it to?"), m_destinationSection);
    m_destinationHeader->setObjectName(QStringLiteral("destinationHeader"));
    layout->addWidget(m_destinationHeader);

    const CardRow destination = cardRow(symbol("externaldrive.fill"), 15, 9, m_destinationSection);
    destination.card->setObjectName(QStringLiteral("destinationRow"));
    // Built with empty text; refreshDestination fills the title and path, and stretch 1 lets the
    // text take the row's spare width.
    destination.layout->addWidget(twoLines(QString(), theme::systemFont(12.5, QFont::DemiBold),
                                           QString(), destination.card, &m_destinationTitle,
                                           &m_destinationPath),
                                  1);
    m_destinationTitle->setObjectName(QStringLiteral("destinationTitle"));
    m_destinationPath->setObjectName(QStringLiteral("destinationPath"));
    m_chooseDestination = new AccentButtonStyle(QString(), true, destination.card);
    m_chooseDestination->setObjectName(QStringLiteral("chooseDestination"));
    connect(m_chooseDestination, &QAbstractButton::clicked, this,
            &NewTaskSheet::chooseDestinationFolder);
    destination.layout->addWidget(m_chooseDestination);
    layout->addWidget(destination.card);

    // Mirror and cloud rows go below the main destination, each list in its own layout so it can
    // be rebuilt alone.
    m_mirrorRows = new QVBoxLayout;
    m_mirrorRows->setSpacing(10);
    layout->addLayout(m_mirrorRows);
    m_cloudRows = new QVBoxLayout;
    m_cloudRows->setSpacing(10);
    layout->addLayout(m_cloudRows);

    auto *buttons = row(8);
    auto *addMirror =
        new AccentButtonStyle(QStringLiteral("Add mirror"), false, m_destinationSection);
    addMirror->setObjectName(QStringLiteral("addMirror"));
    addMirror->setSymbolName(symbol("plus"));
    connect(addMirror, &QAbstractButton::clicked, this, &NewTaskSheet::addMirrorFolder);
    m_addCloud =
        new AccentButtonStyle(QStringLiteral("Add S3 / Backblaze"), false, m_destinationSection);
    m_addCloud->setObjectName(QStringLiteral("addCloud"));
    m_addCloud->setSymbolName(symbol("icloud.and.arrow.up"));
    // This only flips the model's flag; refreshCloudForm then creates the form or removes it.
    connect(m_addCloud, &QAbstractButton::clicked, m_model, &NewTaskState::toggleCloudForm);
    buttons->addWidget(addMirror);
    buttons->addWidget(m_addCloud);
    buttons->addStretch();
    layout->addLayout(buttons);

    m_cloudFormCard = new GlassCard(m_destinationSection);
    m_cloudFormCard->setObjectName(QStringLiteral("cloudFormCard"));
    // Only the layout is set up here; refreshCloudForm adds the factory's form into it.
    column(m_cloudFormCard, 0, QMargins(12, 12, 12, 14));
    layout->addWidget(m_cloudFormCard);
    return m_destinationSection;
}

QWidget *NewTaskSheet::buildNameSection()
{
    m_nameSection = new QWidget(this);
    m_nameSection->setObjectName(QStringLiteral("nameSection"));
    auto *layout = column(m_nameSection, 10);
    m_nameHeader = new NewTaskStepHeader(3, QStringLiteral("Name the shoot folder"), m_nameSection);
    m_nameHeader->setObjectName(QStringLiteral("nameHeader"));
    layout->addWidget(m_nameHeader);

    auto *fieldRow = row(8);
    m_sparkles = new NewTaskSymbol(symbol("sparkles"), 15, theme::accentColor(), 0, m_nameSection);
    m_spinner = new Spinner(16, m_nameSection);
    m_spinner->setAccessibleName(QStringLiteral("Suggesting a name"));
    m_spinner->setObjectName(QStringLiteral("nameSpinner"));
    m_nameField = new QLineEdit(m_nameSection);
    m_nameField->setObjectName(QStringLiteral("folderNameField"));
    m_nameField->setPlaceholderText(QStringLiteral("Shoot folder name"));
    m_nameField->setAccessibleName(QStringLiteral("Shoot folder name"));
    // Each keystroke goes to the model; refreshName writes the model's name back only when it
    // differs, so typing does not loop back and reset the field.
    connect(m_nameField, &QLineEdit::textChanged, m_model, &NewTaskState::setFolderName);
    fieldRow->addWidget(m_sparkles);
    fieldRow->addWidget(m_spinner);
    // Stretch 1 lets the name field take the row's spare width.
    fieldRow->addWidget(ObviousTextFieldStyle::apply(m_nameField, m_nameSection), 1);
    layout->addLayout(fieldRow);

    m_calendarCaption = makeLabel(
        QStringLiteral("Suggested from your calendar — type over it to use your own name."),
        theme::systemFont(11), theme::mutedColor(), m_nameSection);
    m_calendarCaption->setObjectName(QStringLiteral("calendarCaption"));
    m_calendarCaption->setWordWrap(true);
    layout->addWidget(m_calendarCaption);
    return m_nameSection;
}

QWidget *NewTaskSheet::buildAdvancedSection()
{
    m_advancedSection = new QWidget(this);
    m_advancedSection->setObjectName(QStringLiteral("advancedSection"));
    auto *layout = column(m_advancedSection, 10);

    auto *toggle = new AdvancedToggle(m_advancedSection);
    toggle->setObjectName(QStringLiteral("advancedToggle"));
    toggle->setAccessibleName(QStringLiteral("Advanced options"));
    toggle->setCursor(Qt::PointingHandCursor);
    toggle->setFocusPolicy(Qt::TabFocus);
    auto *toggleLayout = new QHBoxLayout(toggle);
    toggleLayout->setContentsMargins(0, 0, 4, 0);
    toggleLayout->setSpacing(8);
    m_advancedHeader = new NewTaskStepHeader(4, QStringLiteral("Advanced options"), toggle);
    m_advancedHeader->setObjectName(QStringLiteral("advancedHeader"));
    // Clicks pass through the header to the toggle, so the whole row acts as one button.
    m_advancedHeader->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Rotated by refreshAdvanced: 90 degrees while the options are open.
    m_chevron = new NewTaskSymbol(symbol("chevron.right"), 10, theme::mutedColor(), 0, toggle);
    toggleLayout->addWidget(m_advancedHeader);
    toggleLayout->addWidget(m_chevron);
    // The toggle only flips the model's flag; refreshAdvanced shows or hides the panel.
    connect(toggle, &QAbstractButton::clicked, m_model, &NewTaskState::toggleAdvanced);
    auto *toggleRow = row(0);
    toggleRow->addWidget(toggle);
    toggleRow->addStretch();
    layout->addLayout(toggleRow);

    layout->addWidget(buildDateShiftPanel());
    return m_advancedSection;
}

QWidget *NewTaskSheet::buildDateShiftPanel()
{
    m_dateShiftCard = new GlassCard(m_advancedSection);
    m_dateShiftCard->setObjectName(QStringLiteral("dateShiftPanel"));
    auto *layout = column(m_dateShiftCard, 10, QMargins(14, 14, 14, 16));

    auto *caption =
        makeLabel(QStringLiteral("ADJUST DATE & TIME"), theme::systemFont(9, QFont::Bold),
                  theme::withOpacity(theme::mutedColor(), 0.7), m_dateShiftCard);
    QFont spaced = caption->font();
    spaced.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    caption->setFont(spaced);
    layout->addWidget(caption);

    // One table builds all three steppers: the label, the object name, the bound, the member that
    // keeps the field and the model setter to call.
    struct Stepper {
        const char *label;
        const char *name;
        int bound;
        QSpinBox **field;
        void (NewTaskState::*set)(int);
    };
    // Each value can shift either way: up to 365 days, 23 hours or 59 minutes.
    const Stepper steppers[] = {
        {"Days", "shiftDays", 365, &m_days, &NewTaskState::setTimeShiftDays},
        {"Hours", "shiftHours", 23, &m_hours, &NewTaskState::setTimeShiftHours},
        {"Minutes", "shiftMinutes", 59, &m_minutes, &NewTaskState::setTimeShiftMinutes},
    };
    for (const Stepper &stepper : steppers) {
        auto *line = row(10);
        const QString label = QString::fromLatin1(stepper.label);
        line->addWidget(
            makeLabel(label, theme::systemFont(12), theme::primaryLabel(), m_dateShiftCard));
        line->addStretch();
        auto *field = new ShiftStepper(stepper.bound, m_dateShiftCard);
        field->setObjectName(QString::fromLatin1(stepper.name));
        field->setAccessibleName(label);
        // Every change of value goes to the model; refreshAdvanced blocks these signals when it
        // writes stored values back.
        connect(field, &QSpinBox::valueChanged, m_model, stepper.set);
        *stepper.field = field;
        line->addWidget(field);
        layout->addLayout(line);
    }

    m_shiftDescription = makeLabel(
        QStringLiteral("Fixes a wrong camera clock or timezone. Originals are never touched."),
        theme::systemFont(11), theme::mutedColor(), m_dateShiftCard);
    m_shiftDescription->setObjectName(QStringLiteral("shiftDescription"));
    m_shiftDescription->setWordWrap(true);
    layout->addWidget(m_shiftDescription);

    // The warning row replaces the description while any shift is set; refreshAdvanced swaps the
    // two.
    m_shiftWarning = new QWidget(m_dateShiftCard);
    m_shiftWarning->setObjectName(QStringLiteral("shiftWarning"));
    auto *warning = new QHBoxLayout(m_shiftWarning);
    warning->setContentsMargins(0, 0, 0, 0);
    warning->setSpacing(8);
    auto *clock = new NewTaskSymbol(symbol("clock.arrow.2.circlepath"), 12, theme::orange(), 0,
                                    m_shiftWarning);
    auto *warningText = makeLabel(QStringLiteral("Copies are re-timed — file dates, JPG/HEIC "
                                                 "capture times, and the calendar match all "
                                                 "shift."),
                                  theme::systemFont(11), theme::orange(), m_shiftWarning);
    warningText->setObjectName(QStringLiteral("shiftWarningText"));
    warningText->setWordWrap(true);
    auto *reset = new AccentButtonStyle(QStringLiteral("Reset"), false, m_shiftWarning);
    reset->setObjectName(QStringLiteral("resetShift"));
    // Reset goes to the model, which clears the shift; the steppers follow on the next refresh.
    connect(reset, &QAbstractButton::clicked, m_model, &NewTaskState::resetDateShift);
    warning->addWidget(clock, 0, Qt::AlignTop);
    warning->addWidget(warningText, 1);
    warning->addWidget(reset);
    layout->addWidget(m_shiftWarning);
    return m_dateShiftCard;
}

QWidget *NewTaskSheet::buildFooter()
{
    auto *footer = new QWidget(this);
    auto *layout = new QHBoxLayout(footer);
    layout->setContentsMargins(22, 14, 22, 14);
    layout->setSpacing(10);
    auto *cancel = new AccentButtonStyle(QStringLiteral("Cancel"), false, footer);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    connect(cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    layout->addWidget(cancel);
    layout->addStretch();
    // Hidden unless refreshFooter finds the model at its task limit.
    m_limitReason = makeLabel(NewTaskState::taskLimitText(), theme::systemFont(11),
                              theme::mutedColor(), footer);
    m_limitReason->setObjectName(QStringLiteral("limitReason"));
    layout->addWidget(m_limitReason);
    m_startButton = new AccentButtonStyle(QStringLiteral("Copy!"), true, footer);
    m_startButton->setObjectName(QStringLiteral("startButton"));
    m_startButton->setSymbolName(symbol("arrow.right.circle.fill"));
    // The same start path as Return on the form page.
    connect(m_startButton, &QAbstractButton::clicked, this, &NewTaskSheet::start);
    layout->addWidget(m_startButton);
    return footer;
}

void NewTaskSheet::refresh()
{
    // The model decides the page: 0 for the chooser, 1 for the form.
    m_pages->setCurrentIndex(m_model->showsChooser() ? 0 : 1);
    refreshPresets();

    m_modeRow->setVisible(m_model->hasPresets());
    const auto &mode = m_model->mode();
    // Preset mode needs a mode value of kind preset; no mode, or any other kind, shows the manual
    // wording and symbol.
    const bool preset = mode && mode->kind == NewTaskState::TaskMode::Kind::preset;
    m_modeSymbol->setSymbol(preset ? symbol("slider.horizontal.3")
                                   : symbol("hand.point.up.left.fill"));
    m_modeText->setText(preset ? QStringLiteral("Preset: ") + mode->presetName
                               : QStringLiteral("Manual copy"));

    refreshSource();
    refreshDestination();
    refreshName();
    refreshAdvanced();
    refreshFooter();
    // Tab order is rebuilt after every section has made its rows; focus then moves only if the
    // page changed.
    refreshTabOrder();
    focusNewPage();
}

void NewTaskSheet::focusNewPage()
{
    // Each page opens on its first control past the close button, where Return would throw the
    // sheet away: the first preset, or the first source. Not before the sheet shows, and only
    // once the rows it has just made have come on screen (on the event loop's next turn).
    const int page = m_pages->currentIndex();
    // refresh calls this every time; m_focusedPage makes it act once per page change, and only
    // while the sheet is visible.
    if (!isVisible() || page == m_focusedPage)
        return;
    m_focusedPage = page;
    QMetaObject::invokeMethod(
        this,
        [this, page] {
            // The page is checked again because it may have changed before the queued call runs.
            if (m_pages->currentIndex() == page)
                a11y::focusFirstControl(m_pages->currentWidget(), nullptr,
                                        page == 0 ? m_chooserClose : m_formClose);
        },
        Qt::QueuedConnection);
}

void NewTaskSheet::refreshTabOrder()
{
    // Rows made later would otherwise come last in the chain, after the footer.
    QList<QWidget *> chain;
    // The current page's widgets in reading order, with the scroll area as a placeholder where it
    // stands.
    collectFocusChain(m_pages->currentWidget()->layout(), chain);
    // findChild returns the first scroll area found below the page, and its content's controls are
    // collected separately.
    if (auto *scroll = m_pages->currentWidget()->findChild<QScrollArea *>())
        if (QWidget *content = scroll->widget()) {
            QList<QWidget *> inner;
            collectFocusChain(content->layout(), inner);
            // The rows go where the scroll area stands in the chain (the place is fixed before
            // the first row goes in).
            const qsizetype at = chain.indexOf(scroll);
            if (at >= 0)
                chain.remove(at);
            // If the scroll area was not in the chain, its controls go at the end.
            const qsizetype where = at < 0 ? chain.size() : at;
            for (qsizetype i = 0; i < inner.size(); ++i)
                chain.insert(where + i, inner[i]);
        }
    // Links each widget to the next, e.g. a chain [a, b, c] puts a before b and b before c.
    for (qsizetype i = 1; i < chain.size(); ++i)
        setTabOrder(chain[i - 1], chain[i]);
}

void NewTaskSheet::refreshPresets()
{
    const QList<SettingsPreset> &presets = m_settings.get(sk::presets);
    QStringList shown;
    for (const SettingsPreset &preset : presets)
        shown << preset.name + QLatin1Char('\n') + m_model->presetSummary(preset);
    if (shown == m_builtPresets)
        return;
    m_builtPresets = shown;
    clearLayout(m_presetRows);
    for (const SettingsPreset &preset : presets) {
        auto *presetRow = new NewTaskPresetRow(preset.name, m_model->presetSummary(preset));
        presetRow->setObjectName(QStringLiteral("presetRow"));
        connect(presetRow, &QAbstractButton::clicked, m_model,
                [model = m_model, preset] { model->choosePreset(preset); });
        // Pinning the minimum height to the row's hint makes the scroll area scroll instead of
        // squeezing rows.
        presetRow->setMinimumHeight(presetRow->sizeHint().height());
        m_presetRows->addWidget(presetRow);
    }
    // Activating now brings the host's size hint up to date with the new rows before it is read
    // below.
    m_presetRows->activate();
    // Up to three and a half rows show at once, so that a longer list visibly scrolls and the
    // manual card keeps its place on the page.
    const int rowHeight = NewTaskPresetRow(QString(), QString()).sizeHint().height();
    // Example: rows 60 high with spacing 8 give 60 * 7 / 2 + 3 * 8 = 234.
    const int tallest = rowHeight * 7 / 2 + 3 * m_presetRows->spacing();
    // A short list gets exactly its own height; a longer one is capped at that limit and scrolls.
    m_presetScroll->setFixedHeight(
        std::min(m_presetScroll->widget()->sizeHint().height(), tallest));
}

void NewTaskSheet::refreshSource()
{
    m_sourceSection->setVisible(m_model->showsSourceStep());
    m_sourceHeader->setNumber(m_model->sourceStepNumber());
    const QList<QUrl> &cards = m_model->cards();
    // The note shows only while there are no cards to list.
    m_noCards->setVisible(cards.isEmpty());
    // Rows are rebuilt only when the list of card URLs changes.
    if (cards != m_builtCards) {
        m_builtCards = cards;
        clearLayout(m_cardRows);
        for (const QUrl &card : cards) {
            auto *cardRow = new NewTaskSourceRow(symbol("sdcard.fill"), m_sourceSection);
            cardRow->setObjectName(QStringLiteral("cardSourceRow"));
            cardRow->setTitle(NewTaskState::displayName(card));
            // The URL is kept on the row as a property so the loop below can match each row to the
            // model.
            cardRow->setProperty("cardURL", card);
            connect(cardRow, &QAbstractButton::clicked, m_model,
                    [model = m_model, card] { model->selectCard(card); });
            m_cardRows->addWidget(cardRow);
        }
    }
    // Runs on every refresh, whether or not the rows were just rebuilt.
    for (int index = 0; index < m_cardRows->count(); ++index) {
        // qobject_cast skips any item that is not a source row.
        auto *cardRow = qobject_cast<NewTaskSourceRow *>(m_cardRows->itemAt(index)->widget());
        if (!cardRow)
            continue;
        const QUrl card = cardRow->property("cardURL").toUrl();
        // Read afresh at every redraw: the card fills while the sheet is open.
        cardRow->setSubtitle(NewTaskState::cardSpaceText(card));
        cardRow->setSelected(m_model->isSelectedCard(card));
    }

    const auto &source = m_model->sourceURL();
    // The folder row is marked only for a chosen source that is not a card.
    const bool folderChosen = source && !m_model->sourceIsCard();
    m_folderRow->setTitle(folderChosen ? NewTaskState::displayName(*source)
                                       : QStringLiteral("Select folder to copy"));
    // With no folder the subtitle is empty, and setSubtitle lowers the row back to one line.
    m_folderRow->setSubtitle(folderChosen ? abbreviatedPath(source->toLocalFile())
                                          : QString());
    m_folderRow->setSelected(folderChosen);
}

void NewTaskSheet::refreshDestination()
{
    m_destinationSection->setVisible(m_model->showsDestinationSection());
    m_destinationHeader->setNumber(m_model->destinationStepNumber());
    const auto &destination = m_model->destinationURL();
    m_destinationTitle->setText(destination ? NewTaskState::displayName(*destination)
                                            : QStringLiteral("No destination chosen"));
    m_destinationPath->setText(destination
                                   ? abbreviatedPath(destination->toLocalFile())
                                   : QStringLiteral("Pick where shoots are stored"));
    // The button reads "Choose…" with no destination and "Change…" once one is set, with a
    // matching accessible name below.
    m_chooseDestination->setText(destination ? QStringLiteral("Change…")
                                             : QStringLiteral("Choose…"));
    m_chooseDestination->setAccessibleName(destination
                                               ? QStringLiteral("Change the destination folder")
                                               : QStringLiteral("Choose the destination folder"));
    // Prominent only while nothing is chosen, drawing the eye to the missing step.
    m_chooseDestination->setProminent(!destination);
    // The label's length changes with the wording, so the layout measures the button again.
    m_chooseDestination->updateGeometry();
    refreshMirrors();
    refreshClouds();
    refreshCloudForm();
}

void NewTaskSheet::refreshMirrors()
{
    const QStringList &mirrors = m_settings.get(sk::extraDestinations);
    // Rows are rebuilt only when the list of mirror paths changes.
    if (mirrors == m_builtMirrors)
        return;
    m_builtMirrors = mirrors;
    clearLayout(m_mirrorRows);
    for (const QString &path : mirrors) {
        const CardRow mirror =
            cardRow(symbol("externaldrive.fill.badge.plus"), 13, 8, m_destinationSection);
        mirror.card->setObjectName(QStringLiteral("mirrorRow"));
        mirror.card->setProperty("path", path);
        mirror.layout->addWidget(twoLines(NewTaskState::displayName(QUrl::fromLocalFile(path)),
                                          theme::systemFont(12, QFont::Medium),
                                          abbreviatedPath(path), mirror.card),
                                 1);
        auto *trash =
            new NewTaskIconButton(symbol("trash"), 11, theme::mutedColor(), Qt::transparent, 4,
                                  QStringLiteral("Remove mirror"), mirror.card);
        trash->setObjectName(QStringLiteral("removeMirror"));
        // By path: the list may have changed since this row was drawn.
        connect(trash, &QAbstractButton::clicked, m_model,
                [model = m_model, path] { model->removeMirror(path); });
        mirror.layout->addWidget(trash);
        m_mirrorRows->addWidget(mirror.card);
    }
}

void NewTaskSheet::refreshClouds()
{
    const QList<CloudDestination> &clouds = m_settings.get(sk::cloudDestinations);
    QStringList shown;
    for (const CloudDestination &cloud : clouds)
        shown << cloud.id.toString() + cloud.name + CloudDestinationLabel::address(cloud);
    if (shown == m_builtClouds)
        return;
    m_builtClouds = shown;
    clearLayout(m_cloudRows);
    for (const CloudDestination &cloud : clouds) {
        const CardRow cloudRow =
            cardRow(symbol("icloud.and.arrow.up.fill"), 13, 8, m_destinationSection);
        cloudRow.card->setObjectName(QStringLiteral("cloudRow"));
        cloudRow.layout->addWidget(cloudDestinationLabel(cloud, cloudRow.card), 1);
        auto *trash =
            new NewTaskIconButton(symbol("trash"), 11, theme::mutedColor(), Qt::transparent, 4,
                                  QStringLiteral("Remove cloud destination"), cloudRow.card);
        trash->setObjectName(QStringLiteral("removeCloud"));
        connect(trash, &QAbstractButton::clicked, m_model,
                [model = m_model, id = cloud.id] { model->removeCloudDestination(id); });
        cloudRow.layout->addWidget(trash);
        m_cloudRows->addWidget(cloudRow.card);
    }
}

void NewTaskSheet::refreshCloudForm()
{
    // True once a factory has been set.
    const bool wired = bool(cloudFormFactory());
    m_addCloud->setEnabled(wired);
    m_addCloud->setToolTip(wired ? QString()
                                 : QStringLiteral("Cloud destinations are added in Settings"));
    // The form is wanted only when a factory exists and the model asks for it.
    const bool wanted = wired && m_model->showCloudForm();
    if (wanted && !m_cloudForm) {
        // The close callback holds a QPointer, so it does nothing if the model is gone by the time
        // the form calls it.
        QPointer<NewTaskState> model(m_model);
        m_cloudForm = cloudFormFactory()(
            m_settings,
            [model] {
                if (model)
                    model->closeCloudForm();
            },
            m_cloudFormCard);
        // The factory may return null; the card then stays hidden.
        if (m_cloudForm)
            m_cloudFormCard->layout()->addWidget(m_cloudForm);
    } else if (!wanted && m_cloudForm) {
        // A second press closes the form without saving; the next one starts afresh.
        m_cloudForm->hide();
        // Deleted once control returns to the event loop rather than at once.
        m_cloudForm->deleteLater();
        m_cloudForm = nullptr;
    }
    // The card shows only while a form exists inside it.
    m_cloudFormCard->setVisible(wanted && m_cloudForm);
}

void NewTaskSheet::refreshName()
{
    // The name step appears once the model can start a task; the advanced step below uses the same
    // test.
    const bool shown = m_model->canStart();
    m_nameSection->setVisible(shown);
    m_nameHeader->setNumber(m_model->folderStepNumber());
    m_sparkles->setVisible(!m_model->suggesting());
    m_spinner->setVisible(m_model->suggesting());
    // Written back only when different, so the user's own typing is not reset.
    if (m_nameField->text() != m_model->folderName())
        m_nameField->setText(m_model->folderName());
    // The caption shows only when a calendar source is configured: the useEventKit setting or at
    // least one ICS feed.
    m_calendarCaption->setVisible(m_settings.get(sk::useEventKit) ||
                                  !m_settings.get(sk::icsFeeds).isEmpty());
}

void NewTaskSheet::refreshAdvanced()
{
    m_advancedSection->setVisible(m_model->canStart());
    m_advancedHeader->setNumber(m_model->advancedStepNumber());
    const bool open = m_model->showAdvanced();
    m_chevron->setRotation(open ? 90 : 0);
    m_dateShiftCard->setVisible(open);
    const std::pair<QSpinBox *, qint64> values[] = {
        {m_days, m_settings.get(sk::timeShiftDays)},
        {m_hours, m_settings.get(sk::timeShiftHours)},
        {m_minutes, m_settings.get(sk::timeShiftMinutes)},
    };
    for (const auto &[field, value] : values) {
        // Signals are blocked so writing stored values back does not call the model's setters
        // again.
        const QSignalBlocker quiet(field);
        // Stored as qint64 and narrowed to int; QSpinBox::setValue clamps to the stepper's range.
        field->setValue(int(value));
    }
    // Any nonzero total shift swaps the plain description for the orange warning and its Reset
    // button.
    const bool shifted = m_settings.timeShiftSeconds() != 0;
    m_shiftDescription->setVisible(!shifted);
    m_shiftWarning->setVisible(shifted);
}

void NewTaskSheet::refreshFooter()
{
    m_startButton->setEnabled(m_model->startEnabled());
    // The tooltip carries the model's explanation of what is still needed.
    m_startButton->setToolTip(m_model->startHelp());
    // The limit is said on the sheet itself, not only in a tooltip.
    m_limitReason->setVisible(m_model->atTaskLimit());
}

void NewTaskSheet::chooseSourceFolder()
{
    Dialogs::FilePanel panel;
    panel.title = QStringLiteral("Choose what to copy");
    panel.directory = QDir::homePath();
    QPointer<NewTaskState> model(m_model);
    // The QPointer guards against the model being gone when the panel answers; a cancelled or
    // empty answer changes nothing.
    Dialogs::current().openFolder(this, panel, [model](std::optional<QString> path) {
        if (model && path && !path->isEmpty())
            model->chooseFolder(QUrl::fromLocalFile(*path));
    });
}

void NewTaskSheet::chooseDestinationFolder()
{
    Dialogs::FilePanel panel;
    panel.title = QStringLiteral("Each shoot gets its own folder inside this location");
    const auto &current = m_model->destinationURL();
    // The panel opens at the current destination if there is one, else at the home folder.
    panel.directory = current ? current->toLocalFile() : QDir::homePath();
    QPointer<NewTaskState> model(m_model);
    Dialogs::current().openFolder(this, panel, [model](std::optional<QString> path) {
        if (model && path && !path->isEmpty())
            model->chooseDestination(QUrl::fromLocalFile(*path));
    });
}

void NewTaskSheet::addMirrorFolder()
{
    Dialogs::FilePanel panel;
    panel.title = QStringLiteral("Every card also copies into a shoot folder inside this location");
    panel.directory = QDir::homePath();
    QPointer<NewTaskState> model(m_model);
    Dialogs::current().openFolder(this, panel, [model](std::optional<QString> path) {
        // The mirror path goes to the model as a plain string, the same form removeMirror
        // receives.
        if (model && path && !path->isEmpty())
            model->addMirror(*path);
    });
}

void NewTaskSheet::start()
{
    // The model tries to start the task and reports how it went.
    switch (m_model->startTask()) {
    case NewTaskState::StartOutcome::started:
        // Accepting closes the sheet with a success result.
        accept();
        return;
    // Both refusals refresh so the button state and limit note show the current reason.
    case NewTaskState::StartOutcome::notReady:
    case NewTaskState::StartOutcome::taskLimit:
        // The sheet stays open; the footer says why.
        refresh();
        return;
    }
}
