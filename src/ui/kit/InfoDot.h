#pragma once

// A small "info.circle" beside an option whose help opens in a popover: hovering the dot opens
// it, leaving closes it, a click toggles it. The popover shows the text at 11.5, wrapped in a
// frame 260 wide with padding 12, on the dot's trailing side.

#include <QPointer>
#include <QWidget>

class QLabel;

class InfoDot : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(bool hovering READ hovering WRITE setHovering NOTIFY hoveringChanged)

public:
    explicit InfoDot(const QString &text = {}, QWidget *parent = nullptr);
    ~InfoDot() override;

    QString text() const { return m_text; }
    void setText(const QString &text);
    // True while the popover is open.
    bool hovering() const { return m_hovering; }
    void setHovering(bool hovering);

    // The popover while it exists (for tests and screenshots).
    QWidget *popover() const { return m_popover; }

    QSize sizeHint() const override { return QSize(14, 14); }

Q_SIGNALS:
    void textChanged(const QString &text);
    void hoveringChanged(bool hovering);

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showPopover();
    void hidePopover();

    QString m_text;
    bool m_hovering = false;
    QPointer<QWidget> m_popover;
    QLabel *m_popoverText = nullptr;
};
