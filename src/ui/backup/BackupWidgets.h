#pragma once

// Small pieces the backup tool draws itself: the kind badge and a selectable chip.

#include <QAbstractButton>
#include <QColor>
#include <QLabel>
#include <QWidget>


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

