#pragma once

// The small painted pieces of the "New copy task" sheet: symbols, icon buttons, the numbered step
// header, source rows, the chooser's cards and rows and a middle-truncated label.
// Each paints itself from the kit's theme, so it stays sharp at any scale.

#include <QAbstractButton>
#include <QColor>
#include <QString>
#include <QWidget>


// A symbol at a fixed point size, centred in a frame of `frameWidth` (0: the symbol's size).
class NewTaskSymbol : public QWidget {
    Q_OBJECT

public:
    NewTaskSymbol(const QString &name, qreal size, const QColor &tint, int frameWidth = 0,
                  QWidget *parent = nullptr);
    void setSymbol(const QString &name);
    void setTint(const QColor &tint);
    void setRotation(qreal degrees);
    const QString &symbolName() const { return m_name; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_name;
    qreal m_size;
    QColor m_tint;
    qreal m_rotation = 0;
};

// A plain button showing only a symbol, optionally on a filled circle (the sheet's close buttons).
class NewTaskIconButton : public QAbstractButton {
    Q_OBJECT

public:
    NewTaskIconButton(const QString &symbolName, qreal size, const QColor &tint,
                      const QColor &circle, qreal padding, const QString &accessibleName,
                      QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
    qreal m_size;
    QColor m_tint;
    QColor m_circle;
    qreal m_padding;
};

// The numbered badge (18 wide, white on the accent) and the step's title in 14 semibold.
class NewTaskStepHeader : public QWidget {
    Q_OBJECT

public:
    NewTaskStepHeader(int number, const QString &title, QWidget *parent = nullptr);
    void setNumber(int number);
    int number() const { return m_number; }
    QString title() const { return m_title; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_number;
    QString m_title;
};

// One line of text, truncated in the middle when it does not fit.
class NewTaskElidedLabel : public QWidget {
    Q_OBJECT

public:
    NewTaskElidedLabel(const QFont &font, const QColor &colour, QWidget *parent = nullptr);
    void setText(const QString &text);
    const QString &text() const { return m_text; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    QColor m_colour;
};

// A source the user can pick: a card or the folder row, selected or not.
class NewTaskSourceRow : public QAbstractButton {
    Q_OBJECT

public:
    NewTaskSourceRow(const QString &symbolName, QWidget *parent = nullptr);
    void setTitle(const QString &title);
    void setSubtitle(const QString &subtitle);
    void setSelected(bool selected);
    const QString &title() const { return m_title; }
    const QString &subtitle() const { return m_subtitle; }
    bool isSelected() const { return m_selected; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
    QString m_title;
    QString m_subtitle;
    bool m_selected = false;
};

// A preset on the chooser page: its name, its summary and an arrow, on a faint accent wash.
class NewTaskPresetRow : public QAbstractButton {
    Q_OBJECT

public:
    NewTaskPresetRow(const QString &name, const QString &summary, QWidget *parent = nullptr);
    const QString &summary() const { return m_summary; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_summary;
};

// The white card of the chooser page (radius 18, a soft shadow below); the host gives it a layout.
class NewTaskWhiteCard : public QWidget {
    Q_OBJECT

public:
    explicit NewTaskWhiteCard(QWidget *parent = nullptr);
    // The card's shape inside `bounds`, leaving room for the shadow.
    static QRectF cardRect(const QRectF &bounds);
    static void paintCard(QPainter &painter, const QRectF &bounds);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The chooser page's "Manual Copy" card, one button.
class NewTaskManualCard : public QAbstractButton {
    Q_OBJECT

public:
    explicit NewTaskManualCard(QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};
