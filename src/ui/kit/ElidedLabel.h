#pragma once

#include <QLabel>
#include <QString>

// One line of text; when it does not fit, the middle (or, when set, the end) gives way to "…". The
// full text is the tooltip and the accessible name.
class ElidedLabel : public QLabel {
    Q_OBJECT

public:
    explicit ElidedLabel(const QString &text = {}, QWidget *parent = nullptr);
    void setFullText(const QString &text);
    QString fullText() const { return m_fullText; }
    void setElideMode(Qt::TextElideMode mode);

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_fullText;
    Qt::TextElideMode m_mode = Qt::ElideMiddle;
};
