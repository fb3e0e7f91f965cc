#pragma once

// Small pieces the tool views share: a one-line label shortened in the middle, a tinted symbol
// that stays sharp at any scale, a home-relative path text, and the desktop actions (open a file,
// show a folder) behind one seam that tests replace.

#include <QColor>
#include <QLabel>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>

// One line of text; when it does not fit, the middle gives way to "…". The full text is the
// tooltip and the accessible name.
class ElidedLabel : public QLabel {
    Q_OBJECT

public:
    explicit ElidedLabel(const QString &text = {}, QWidget *parent = nullptr);
    void setFullText(const QString &text);
    QString fullText() const { return m_fullText; }

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_fullText;
};

// A symbol of the kit painted in one tint at a fixed size.
class SymbolView : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString symbolName READ symbolName WRITE setSymbolName)
    Q_PROPERTY(QColor tint READ tint WRITE setTint)

public:
    SymbolView(const QString &name, const QColor &tint, qreal size, QWidget *parent = nullptr);
    QString symbolName() const { return m_name; }
    void setSymbolName(const QString &name);
    QColor tint() const { return m_tint; }
    void setTint(const QColor &tint);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_name;
    QColor m_tint;
    qreal m_size;
};

namespace tooltext {
// The path with the home folder shortened to "~".
QString abbreviatedPath(const QString &path);
} // namespace tooltext

namespace tooldesktop {
using Handler = std::function<void(const QUrl &)>;
// Opens a file with its default application.
void open(const QUrl &file);
// Shows a folder (selected) in the file manager.
void reveal(const QUrl &folder);
// Replaces the two actions; empty handlers restore the desktop's own.
void setHandlers(Handler open, Handler reveal);
} // namespace tooldesktop
