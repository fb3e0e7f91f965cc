#pragma once

// A small status capsule: a symbol and a short text in one tint on a faint wash. Digits take equal
// widths, so a count that changes does not make the chip jump. It has no interaction.

#include <QColor>
#include <QWidget>

class StatChip : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString icon READ icon WRITE setIcon NOTIFY iconChanged)
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(QColor tint READ tint WRITE setTint NOTIFY tintChanged)

public:
    StatChip(const QString &icon, const QString &text, const QColor &tint, QWidget *parent = nullptr);
    explicit StatChip(QWidget *parent = nullptr);

    QString icon() const { return m_icon; }
    void setIcon(const QString &icon);
    QString text() const { return m_text; }
    void setText(const QString &text);
    QColor tint() const { return m_tint; }
    void setTint(const QColor &tint);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

Q_SIGNALS:
    void iconChanged(const QString &icon);
    void textChanged(const QString &text);
    void tintChanged(const QColor &tint);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal textWidth() const;
    void changed();

    QString m_icon;
    QString m_text;
    QColor m_tint;
};
