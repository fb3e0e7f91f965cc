// The card list's scroll bar keeps pictures of its looks: each must be what the style draws for
// that look, and a new range, position or state must draw anew rather than show a kept one.
#include "ui/main/CachedScrollBar.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScrollArea>
#include <QStyle>
#include <QStyleFactory>

#include <gtest/gtest.h>

namespace {

struct BarLook {
    int contentHeight;
    int value;
    bool enabled;
};

// The list set to `look` and given time to settle (it repaints on the way).
void show(QScrollArea &area, const BarLook &look)
{
    area.widget()->setMinimumHeight(look.contentHeight);
    area.widget()->resize(area.widget()->width(), look.contentHeight);
    QApplication::processEvents();
    area.verticalScrollBar()->setValue(look.value);
    area.verticalScrollBar()->setEnabled(look.enabled);
    QApplication::processEvents();
}

// The list as it is now, rendered through the widgets' own painting.
QImage rendered(QScrollArea &area)
{
    QImage image(area.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    area.render(&image, QPoint(), QRegion(), QWidget::DrawChildren | QWidget::DrawWindowBackground);
    return image;
}

std::unique_ptr<QScrollArea> list(bool cached)
{
    auto area = std::make_unique<QScrollArea>();
    area->setWidget(new QWidget);
    area->setWidgetResizable(false);
    area->widget()->setMinimumWidth(200);
    area->resize(300, 500);
    if (cached)
        area->setVerticalScrollBar(new CachedScrollBar(Qt::Vertical));
    area->show();
    return area;
}

} // namespace

TEST(CachedScrollBar, EachLookAsTheStyleDrawsIt)
{
    auto plain = list(false);
    auto cached = list(true);
    const auto *bar = static_cast<const CachedScrollBar *>(cached->verticalScrollBar());
    const BarLook looks[] = {{2000, 0, true}, {2000, 700, true}, {3100, 700, true}, {3100, 2600, true},
                          {900, 0, true},  {2000, 700, true}, {2000, 700, false}};
    for (const BarLook &look : looks) {
        show(*plain, look);
        show(*cached, look);
        const QImage expected = rendered(*plain);
        // Every look was painted on the way here: now it comes from its kept picture.
        const int drawn = bar->picturesDrawn();
        EXPECT_TRUE(rendered(*cached) == expected)
            << look.contentHeight << " at " << look.value << (look.enabled ? "" : " disabled");
        EXPECT_EQ(bar->picturesDrawn(), drawn) << look.contentHeight << " at " << look.value;
    }
    // A bar of its own, drawing its first pictures, matches too.
    auto fresh = list(true);
    show(*fresh, looks[3]);
    show(*plain, looks[3]);
    EXPECT_TRUE(rendered(*fresh) == rendered(*plain));

    // Another style: no picture of the old one shows.
    for (QScrollArea *area : {plain.get(), cached.get()}) {
        QStyle *windows = QStyleFactory::create(QStringLiteral("Windows"));
        ASSERT_NE(windows, nullptr);
        windows->setParent(area);
        area->verticalScrollBar()->setStyle(windows);
        show(*area, looks[1]);
    }
    EXPECT_TRUE(rendered(*cached) == rendered(*plain)) << "after a change of style";
}
