#pragma once

// The wizard's progress row: one capsule per step in raw order, the current one wide, every
// capsule up to the current step filled with the accent. Width and fill ease to a new step.

#include "ui/wizard/WizardState.h"

#include <QVariantAnimation>
#include <QWidget>

namespace wizard {

class ProgressCapsules : public QWidget {
    Q_OBJECT

public:
    explicit ProgressCapsules(Step current, QWidget *parent = nullptr);

    Step current() const { return m_current; }
    void setCurrent(Step step);
    // Ends a running change at once (for pictures of the sheet).
    void settle();

    // The settled look of one capsule with `current` on screen.
    static qreal capsuleWidth(Step capsule, Step current);
    static bool isFilled(Step capsule, Step current);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Step m_current;
    Step m_previous;
    QVariantAnimation m_animation;
};

} // namespace wizard
