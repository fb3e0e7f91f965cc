// Every symbol the sources name through symbol("…") has its own file, and every file draws.
#include "ui/kit/Symbol.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QSet>
#include <QSvgRenderer>

#include <gtest/gtest.h>

namespace {

// Scans every .cpp and .h file under the sources directory, including subfolders. Only symbol()
// calls with a string literal argument are found, with whitespace allowed inside the parentheses.
// Files that cannot be opened are skipped, and the set removes duplicate names.
QSet<QString> namesUsedInSources()
{
    QSet<QString> names;
    const QRegularExpression call(QStringLiteral(R"re(\bsymbol\(\s*"([^"]+)"\s*\))re"));
    QDirIterator files(QStringLiteral(TARNWICK_SOURCE_DIR "/src"), {"*.cpp", "*.h"}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(file.readAll());
        for (auto match = call.globalMatch(text); match.hasNext();)
            names.insert(match.next().captured(1));
    }
    return names;
}

} // namespace

TEST(Symbols, EveryNameUsedInTheSourcesHasAnIcon)
{
    const QSet<QString> names = namesUsedInSources();
    // Checking for one known name guards against an empty scan, such as a wrong directory, passing
    // without testing anything.
    EXPECT_TRUE(names.contains(QStringLiteral("info.circle"))); // the scan itself works
    for (const QString &name : names)
        EXPECT_TRUE(symbols::exists(name)) << "no resources/icons/" << name.toStdString() << ".svg";
}

TEST(Symbols, EveryIconFileDrawsSomethingWhenTinted)
{
    const QStringList files = QDir(QStringLiteral(":/icons")).entryList({"*.svg"});
    // The count sets a floor, so a folder that loses most of its files fails.
    EXPECT_GE(files.size(), 75);
    for (const QString &file : files) {
        const QString name = file.chopped(4);
        if (name == QStringLiteral("tarnwick-copy"))
            continue; // the application's own icon, in colour
        QSvgRenderer renderer(symbols::resourcePath(name));
        EXPECT_TRUE(renderer.isValid()) << name.toStdString();
        // A 16×16 symbol at scale 2 must come out as 32×32. More than 20 pixels with alpha over
        // 128 count as drawing something.
        const QImage image = symbols::pixmap(name, QSizeF(16, 16), Qt::red, 2).toImage();
        ASSERT_EQ(image.size(), QSize(32, 32)) << name.toStdString();
        int inked = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                inked += qAlpha(image.pixel(x, y)) > 128 ? 1 : 0;
        EXPECT_GT(inked, 20) << name.toStdString();
    }
    // An unknown name must give a null pixmap.
    EXPECT_TRUE(symbols::pixmap(QStringLiteral("no.such.symbol"), QSizeF(16, 16), Qt::red, 1).isNull());
}

TEST(Symbols, KnockedOutMarksAreClear)
{
    // The tick inside "checkmark.circle.fill" is a hole, not the tint.
    const QImage image = symbols::pixmap(symbol("checkmark.circle.fill"), QSizeF(24, 24), Qt::blue, 4)
                             .toImage();
    // Pixel (48, 8) is logical (12, 2), on the circle's top rim, which must carry the blue tint.
    const QColor rim = image.pixelColor(48, 8);
    EXPECT_GT(rim.alpha(), 200);
    EXPECT_EQ(rim.blue(), 255);
    // On the tick's stroke (from 7.5,12.5 to 10.5,15.5 in the 24 box).
    EXPECT_LT(qAlpha(image.pixel(36, 56)), 60);
}

TEST(Images, BrandImagesAndTheApplicationIconExist)
{
    // Each image must load as a valid SVG, and the logo must render to a non-null image at scale
    // 2.
    for (const char *path : {":/images/BrandLogo.svg", ":/images/PaperTexture.svg",
                             ":/icons/tarnwick-copy.svg"})
        EXPECT_TRUE(QSvgRenderer(QString::fromLatin1(path)).isValid()) << path;
    EXPECT_FALSE(symbols::image(QStringLiteral("BrandLogo"), QSizeF(140, 34), 2).isNull());
}
