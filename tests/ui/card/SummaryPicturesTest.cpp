// The summary's route boxes draw their fill from a kept picture: over any backdrop, at either
// scale and again from the cache, the pixels are those of the fill and outline drawn in place.
#include "ui/Screenshot.h"
#include "ui/card/TaskCardSections.h"
#include "ui/kit/Theme.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

TEST(SummaryPictures, RouteBoxAsDrawnInPlace)
{
    struct Case {
        QSize size;
        qreal scale;
        QColor under;
    };
    for (const Case &c :
         {Case{{362, 84}, 1, Qt::white}, Case{{362, 84}, 2, Qt::white},
          Case{{251, 97}, 1, QColor(236, 232, 226)}, Case{{251, 97}, 2, QColor(30, 30, 34)}}) {
        taskcard::RouteBox box(QStringLiteral("FROM"), nullptr);
        // Only the box itself: its caption and texts are drawn as before.
        for (QWidget *child : box.findChildren<QWidget *>())
            child->hide();
        box.resize(c.size);
        const QPoint at(9, 6);
        const auto backdrop = [&] { return uitest::filledCanvas(c.size + QSize(20, 14), c.scale, c.under); };
        QImage expected = backdrop();
        {
            QPainter painter(&expected);
            painter.setRenderHint(QPainter::Antialiasing);
            const QRectF shape = QRectF(at, QSizeF(c.size)).adjusted(0.5, 0.5, -0.5, -0.5);
            painter.fillPath(theme::continuousRoundedRect(shape, 14),
                             theme::withOpacity(theme::accentColor(), 0.07));
            painter.setPen(QPen(theme::accentFaint(), 1));
            painter.drawPath(theme::continuousRoundedRect(shape, 14));
        }
        for (int pass = 0; pass < 2; ++pass) {
            QImage painted = backdrop();
            box.render(&painted, at, QRegion(), QWidget::DrawChildren);
            EXPECT_TRUE(painted == expected)
                << c.size.width() << "x" << c.size.height() << " @" << c.scale << " pass " << pass;
        }
    }
}
