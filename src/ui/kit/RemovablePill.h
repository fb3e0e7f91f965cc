#pragma once

// One removable entry: its text on a faint capsule, followed by a borderless "xmark.circle.fill"
// button that asks for the entry's removal.

#include <QWidget>

class QAbstractButton;
class QLabel;

class RemovablePill : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString text READ text CONSTANT)
    Q_PROPERTY(Look look READ look CONSTANT)

public:
    // Compact: an exclusion editor's entry, tight on a faint grey. Accent: on a faint accent wash,
    // a little roomier, and a long text gives way in the middle when the row is narrow. Roomy: on
    // a fainter grey with the most room around the text, the symbol painted as it is drawn
    // elsewhere in the wizard rather than as a tool button's icon.
    enum class Look { Compact, Accent, Roomy };
    Q_ENUM(Look)

    // A compact pill in bold monospace at `points`. `shown` is what the pill displays (a space as
    // "␣"); `removeHelp` the button's hover help and accessible name.
    RemovablePill(const QString &shown, qreal points, const QString &removeHelp,
                  QWidget *parent = nullptr);
    // A pill of `look` with its text in `font`.
    RemovablePill(const QString &shown, const QFont &font, Look look, const QString &removeHelp,
                  QWidget *parent = nullptr);

    QString text() const { return m_text; }
    Look look() const { return m_look; }
    QAbstractButton *removeButton() const { return m_remove; }

Q_SIGNALS:
    void removeRequested();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    Look m_look;
    QAbstractButton *m_remove = nullptr;
};
