#include <QApplication>
#include <QMainWindow>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tarnwick Copy"));
    QApplication::setDesktopFileName(QStringLiteral("tarnwick-copy"));
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Tarnwick Copy"));
    window.resize(960, 640);
    window.show();
    return app.exec();
}
