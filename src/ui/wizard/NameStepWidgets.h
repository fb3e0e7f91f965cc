#pragma once

// Widgets the two folder-name steps share: the card that previews the folder name and a checkbox
// whose text gives way at the end when it does not fit.

#include "ui/kit/GlassCard.h"

#include <QCheckBox>
#include <QLabel>
#include <QString>

namespace wizard {

// "FOLDER NAME PREVIEW" over the name (13 semibold rounded), inset 14, full width.
class FolderNamePreview : public GlassCard {
    Q_OBJECT

public:
    explicit FolderNamePreview(QWidget *parent = nullptr);
    void setName(const QString &name);
    QString name() const;

private:
    QLabel *m_name;
};

// A checkbox whose one-line label is cut off at the end when the row is too narrow.
class ElidingCheckBox : public QCheckBox {
    Q_OBJECT

public:
    explicit ElidingCheckBox(const QString &text, QWidget *parent = nullptr);
    QString fullText() const { return m_fullText; }

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void elide();
    QSize hintFor(const QString &text) const;

    QString m_fullText;
};

} // namespace wizard
