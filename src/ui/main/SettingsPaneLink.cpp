/*
 * Turns any label widget into a button that selects a settings pane in the state and asks for the
 * settings window through one opener shared by every link.
 */
#include "ui/main/SettingsPaneLink.h"

#include "ui/kit/Theme.h"

#include <QHBoxLayout>
#include <QPainter>

#include <utility>

namespace {

std::function<void()> &windowOpener()
{
    // One opener for all links and for open(); until one is set, a click still changes the state
    // but no window opens.
    static std::function<void()> opener;
    return opener;
}

} // namespace

SettingsPaneLink::SettingsPaneLink(AppState::SettingsPane pane, AppState &state, QWidget *label,
                                   QWidget *parent)
    : QAbstractButton(parent), m_pane(pane), m_state(state), m_label(label)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(label);
    // The label only shows; every click lands on the link.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(this, &QAbstractButton::clicked, this, [this] { open(m_state, m_pane); });
}

void SettingsPaneLink::setPane(AppState::SettingsPane pane)
{
    // Setting the same pane again emits no paneChanged.
    if (m_pane == pane)
        return;
    m_pane = pane;
    Q_EMIT paneChanged();
}

void SettingsPaneLink::open(AppState &state, AppState::SettingsPane pane)
{
    state.setSettingsPane(pane);
    // The preset is cleared on every open, whatever was being edited before.
    state.setEditPresetID(std::nullopt);
    if (windowOpener())
        windowOpener()();
}

void SettingsPaneLink::setWindowOpener(std::function<void()> opener)
{
    windowOpener() = std::move(opener);
}

QSize SettingsPaneLink::sizeHint() const
{
    // The link takes exactly the label's size.
    return m_label->sizeHint();
}

void SettingsPaneLink::paintEvent(QPaintEvent *)
{
    // Only a focus ring is drawn, as a capsule around the bounds; otherwise the label alone shows.
    if (!theme::showsFocusRing(this))
        return;
    QPainter painter(this);
    theme::paintFocusRing(painter, theme::capsule(QRectF(rect())));
}
