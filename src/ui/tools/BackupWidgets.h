#pragma once

// Small pieces the backup tool draws itself: a tinted symbol, a label cut in the middle, the
// kind badge, a selectable chip and a busy spinner.

#include <QAbstractButton>
#include <QColor>
#include <QLabel>
#include <QWidget>

class QTimer;

class BackupSymbol : public QWidget {
    Q_OBJECT
public:
    BackupSymbol(const QString &name, qreal size, const QColor &tint, QWidget *parent = nullptr);
    void setSymbol(const QString &name, const QColor &tint);
    QString symbolName() const { return m_name; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_name;
    qreal m_size;
    QColor m_tint;
};

// One line (or up to `lines`), its text cut in the middle when too long; the full text stays in
// text() for tests and screen readers.
class BackupElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit BackupElidedLabel(QWidget *parent = nullptr);
    void setFullText(const QString &text);
    QString fullText() const { return m_text; }
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void elide();
    QString m_text;
};

class BackupBadge : public QWidget {
    Q_OBJECT
public:
    explicit BackupBadge(QWidget *parent = nullptr);
    void setText(const QString &text);
    QString text() const { return m_text; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
};

// A capsule chip with a title, accent-filled while checked.
class BackupChip : public QAbstractButton {
    Q_OBJECT
public:
    BackupChip(const QString &text, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

// ".jpg" with its remove mark, on a faint rounded wash; a click removes it.
class BackupExtensionChip : public QAbstractButton {
    Q_OBJECT
public:
    BackupExtensionChip(const QString &extension, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

// Holds a field and rings it with the accent while it wants attention (an empty required name).
class BackupAttentionFrame : public QWidget {
    Q_OBJECT
public:
    explicit BackupAttentionFrame(QWidget *content, QWidget *parent = nullptr);
    void setWantsAttention(bool wants);
    bool wantsAttention() const { return m_wants; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_wants = false;
};

class BackupSpinner : public QWidget {
    Q_OBJECT
public:
    explicit BackupSpinner(QWidget *parent = nullptr);
    QSize sizeHint() const override { return QSize(14, 14); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QTimer *m_timer;
    int m_step = 0;
};
