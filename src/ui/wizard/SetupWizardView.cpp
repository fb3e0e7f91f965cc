/*
 * Builds the setup wizard dialog: a header with the step title, progress capsules and a close
 * button, a scroll area holding the current step's page, and a footer with Back and Next.
 * Navigation runs through the WizardState: the flow functions change the step or history and call
 * notify, and follow() answers WizardState::changed by rebuilding the page if the step differs,
 * refreshing the footer and moving the focus. A settings change only refreshes the footer and
 * retries a pending focus. Pages keep references into m_context, so the destructor deletes them
 * before the members they point into.
 */
#include "ui/wizard/SetupWizardView.h"

#include "model/AppSettings.h"
#include "naming/CalendarService.h"
#include "ui/kit/AccentButtonStyle.h"
#include "ui/kit/Accessibility.h"
#include "ui/kit/Divider.h"
#include "ui/kit/GlowingDot.h"
#include "ui/kit/ScreenFit.h"
#include "ui/kit/Symbol.h"
#include "ui/kit/Theme.h"
#include "ui/wizard/ProgressCapsules.h"
#include "ui/wizard/WizardFlow.h"
#include "ui/wizard/WizardSteps.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

using namespace wizard;

namespace {

// Storage for the factory shared by every wizard built later, created on first use and empty until
// setServicesFactory fills it.
SetupWizardView::ServicesFactory &servicesFactory()
{
    static SetupWizardView::ServicesFactory factory;
    return factory;
}

// The factory's services when one is set, otherwise default-constructed services.
SetupWizardServices defaultServices()
{
    if (servicesFactory())
        return servicesFactory()();
    return SetupWizardServices{};
}

// The header's close button: a small cross on a faint circle, no platform chrome.
class CloseButton : public QToolButton {
public:
    explicit CloseButton(QWidget *parent) : QToolButton(parent)
    {
        // The cross is painted inset 6 px on each side, so in this 22 × 22 button it covers a 10 ×
        // 10 square.
        setFixedSize(22, 22);
        setCursor(Qt::PointingHandCursor);
        setAutoRaise(true);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // The circle is 12 % of the label colour under the mouse and 6 % otherwise.
        painter.setBrush(theme::withOpacity(theme::primaryLabel(), underMouse() ? 0.12 : 0.06));
        painter.drawEllipse(QRectF(rect()));
        symbols::paint(painter, QRectF(rect()).adjusted(6, 6, -6, -6), symbol("xmark"),
                       theme::secondaryLabel());
    }
};

// The window's rules under the header and above the footer: one device pixel at any scale.
Divider *hairline(QWidget *parent)
{
    auto *line = new Divider(parent);
    line->setHairline(true);
    return line;
}

// Maps each Step to its page builder. The nullptr after the switch is reached only by a value
// outside the listed cases.
QWidget *makePage(Step step, WizardContext &context)
{
    switch (step) {
    case Step::presetChoice: return makePresetChoicePage(context);
    case Step::welcome: return makeWelcomePage(context);
    case Step::calendarSource: return makeCalendarSourcePage(context);
    case Step::calendarPreview: return makeBookingPreviewPage(context);
    case Step::notAShoot: return makeNotAShootPage(context);
    case Step::namingInfo: return makeBookingBreakdownPage(context);
    case Step::nameOrder: return makeNameOrderPage(context);
    case Step::naming: return makeNamingPage(context);
    case Step::destination: return makeDestinationPage(context);
    case Step::fileTypes: return makeFileTypesPage(context);
    case Step::copying: return makeCopyingPage(context);
    case Step::afterCopy: return makeAfterCopyPage(context);
    case Step::savePreset: return makeSavePresetPage(context);
    }
    return nullptr;
}

} // namespace

// Delegates with the services from the shared factory, so a factory set before this call applies
// here.
SetupWizardView::SetupWizardView(AppState &state, AppSettings &settings, QWidget *parent)
    : SetupWizardView(state, settings, defaultServices(), parent)
{
}

SetupWizardView::SetupWizardView(AppState &state, AppSettings &settings,
                                 SetupWizardServices services, QWidget *parent)
    : QDialog(parent), m_services(std::move(services)),
      m_context{state, settings, m_wizard, m_services, [this] { QDialog::close(); }}
{
    setWindowModality(Qt::WindowModal);
    setWindowTitle(QStringLiteral("Setup"));
    setObjectName(QStringLiteral("setupWizard"));
    setFixedSize(screenfit::boundedSheet(*this, QSize(560, 520)));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, theme::windowBackground());
    setPalette(palette);

    // Read once here: eventKitGranted is true only for full calendar access, and later changes to
    // the permission are not picked up.
    m_wizard.eventKitGranted = m_context.calendar().authorizationStatus()
                               == CalendarService::AuthorizationStatus::fullAccess;

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addWidget(buildHeader());
    root->addWidget(hairline(this));
    m_scroll = new QScrollArea(this);
    m_scroll->setFocusPolicy(Qt::NoFocus); // its controls take the focus; it follows them
    m_scroll->setObjectName(QStringLiteral("stepScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    root->addWidget(m_scroll, 1);
    root->addWidget(hairline(this));
    root->addWidget(buildFooter());

    // follow() comes last, so a notify from chooseStartingStep reaches no slot of this view. The
    // direct showStep, refreshFooter and focusStep calls then set up whichever step it chose.
    chooseStartingStep(m_context);
    showStep();
    refreshFooter();
    focusStep();
    follow();
}

SetupWizardView::~SetupWizardView()
{
    // Pages hold references into the context: they go before it does, the one on screen and any
    // still waiting to be deleted.
    delete m_scroll->takeWidget();
    // A copy of the child list, taken before any deletion. Old pages that showStep reparented to
    // the dialog and queued for deleteLater are found by their "pageHolder" name and deleted now.
    const QObjectList pending = children();
    for (QObject *child : pending) {
        if (child->objectName() == QStringLiteral("pageHolder"))
            delete child;
    }
}

void SetupWizardView::setServicesFactory(ServicesFactory factory)
{
    // Affects only wizards built afterwards with the two-argument constructor; one already open
    // keeps its services.
    servicesFactory() = std::move(factory);
}

QString SetupWizardView::titleText() const
{
    return m_title->text();
}

QWidget *SetupWizardView::buildHeader()
{
    auto *header = new QWidget(this);
    auto *column = new QVBoxLayout(header);
    column->setContentsMargins(24, 18, 24, 12);
    column->setSpacing(10);

    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    titleRow->addWidget(glowingDot(header), 0, Qt::AlignVCenter);
    m_title = new QLabel(header);
    m_title->setObjectName(QStringLiteral("stepTitle"));
    m_title->setFont(theme::systemFont(17, QFont::Bold, theme::FontDesign::Rounded));
    titleRow->addWidget(m_title, 0, Qt::AlignVCenter);
    titleRow->addStretch(1);
    m_close = new CloseButton(header);
    m_close->setObjectName(QStringLiteral("closeButton"));
    m_close->setToolTip(QStringLiteral(
        "Skip setup — you can run it again from the Wizard button on the home screen"));
    m_close->setAccessibleName(QStringLiteral("Close"));
    // The close button goes through the context's dismiss, which the constructor bound to
    // QDialog::close, so pages and the header share one way out.
    connect(m_close, &QToolButton::clicked, this, [this] { m_context.dismiss(); });
    titleRow->addWidget(m_close, 0, Qt::AlignVCenter);
    column->addLayout(titleRow);

    auto *progressRow = new QHBoxLayout;
    // The capsules start at the current step; showStep moves them with setCurrent on every change.
    m_progress = new ProgressCapsules(m_wizard.step, header);
    progressRow->addWidget(m_progress);
    progressRow->addStretch(1);
    column->addLayout(progressRow);
    return header;
}

QWidget *SetupWizardView::buildFooter()
{
    auto *footer = new QWidget(this);
    auto *row = new QHBoxLayout(footer);
    row->setContentsMargins(24, 14, 24, 14);
    m_back = new AccentButtonStyle(QStringLiteral("Back"), false, footer);
    m_back->setObjectName(QStringLiteral("backButton"));
    connect(m_back, &QAbstractButton::clicked, this, &SetupWizardView::goBack);
    row->addWidget(m_back);
    row->addStretch(1);
    m_next = new AccentButtonStyle(QStringLiteral("Continue"), true, footer);
    m_next->setObjectName(QStringLiteral("nextButton"));
    // advance, not the flow function directly, so a click still passes canAdvance. refreshFooter
    // replaces the "Continue" text per step.
    connect(m_next, &QAbstractButton::clicked, this, &SetupWizardView::advance);
    row->addWidget(m_next);
    return footer;
}

void SetupWizardView::follow()
{
    connect(&m_wizard, &WizardState::changed, this, [this] {
        const bool newPage = showStep();
        refreshFooter();
        // Focus moves only when a new page came on screen or an earlier attempt found nothing to
        // focus. A change within the same page leaves the focus on the control being used.
        if (newPage || m_focusPending)
            focusStep();
    });
    connect(&m_context.settings, &AppSettings::changed, this, [this] {
        refreshFooter();
        if (m_focusPending)
            focusStep();
    });
}

void SetupWizardView::goBack()
{
    wizard::goBack(m_context);
}

void SetupWizardView::advance()
{
    // wizard::advance itself does not check canAdvance, and this member is public, so the check is
    // made here as well as by disabling the button.
    if (!canAdvance(m_context))
        return;
    wizard::advance(m_context);
}

void SetupWizardView::refreshFooter()
{
    // Back is hidden whenever history is empty, for example on the first step shown.
    m_back->setVisible(!m_wizard.history.isEmpty());
    m_next->setText(nextButtonTitle(m_context));
    const bool enabled = canAdvance(m_context);
    // Disabled with the focus, Next would pass it on round the window to the close button, where
    // the next Return ends the setup: the page takes it as soon as it has a control.
    if (!enabled && focusWidget() == m_next) {
        // The focus is cleared before setEnabled(false), because disabling a focused Next would
        // pass the focus on by itself.
        m_next->clearFocus();
        m_focusPending = true;
    }
    m_next->setEnabled(enabled);
}

void SetupWizardView::focusStep()
{
    // Each step opens on its first control, or on Next where it has none; never on the close
    // button, where Return would end the setup.
    m_focusPending = !a11y::focusFirstControl(m_page, m_next);
    if (m_focusPending && focusWidget() == m_close)
        m_close->clearFocus();
}

bool SetupWizardView::showStep()
{
    // Title and capsules are updated on every call, even when the page stays.
    const Step step = m_wizard.step;
    m_title->setText(stepTitle(step));
    m_progress->setCurrent(step);
    // m_page is a QPointer, so a page deleted elsewhere reads as null and is rebuilt even when the
    // step is unchanged.
    if (m_pageStep == step && m_page)
        return false;
    m_pageStep = step;
    // The old page may be the one whose button moved the wizard on: it goes once that is done.
    if (QWidget *old = m_scroll->takeWidget()) {
        old->hide();
        old->setParent(this);
        old->deleteLater();
    }
    // The holder gives the page 24 px insets, and the stretch after it keeps a short page at the
    // top of the scroll area.
    auto *holder = new QWidget;
    holder->setObjectName(QStringLiteral("pageHolder"));
    holder->setAutoFillBackground(false);
    auto *inset = new QVBoxLayout(holder);
    inset->setContentsMargins(24, 24, 24, 24);
    inset->setSpacing(0);
    QWidget *page = makePage(step, m_context);
    // Named "page-" plus the step's raw value, so each step's page can be found by name.
    page->setObjectName(QStringLiteral("page-%1").arg(rawValue(step)));
    inset->addWidget(page);
    inset->addStretch(1);
    m_page = page;
    m_scroll->setWidget(holder);
    // The page's controls come before Back and Next, as they are read.
    QWidget *last = nullptr;
    // Follows the focus chain from the holder and stops when it leaves the holder's subtree or
    // comes back round; last ends as the final focusable control inside the page.
    for (QWidget *w = holder->nextInFocusChain(); w != holder && holder->isAncestorOf(w);
         w = w->nextInFocusChain()) {
        if (w->focusPolicy() != Qt::NoFocus)
            last = w;
    }
    // With no focusable control on the page the tab order is left as Qt sets it.
    if (last) {
        QWidget::setTabOrder(last, m_back);
        QWidget::setTabOrder(m_back, m_next);
    }
    return true;
}
