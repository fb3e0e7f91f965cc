#include "platform/LightroomApp.h"

#include <QDebug>

namespace {

// The catalogue application has no Linux build. Handing its catalogue to the desktop's opener
// would land it in whatever tool claims SQLite files, which may lock it, so nothing is opened.
class AbsentLightroom final : public LightroomApp {
public:
    std::optional<QString> applicationWithIdentifier(const QString &) const override
    {
        return std::nullopt;
    }
    bool applicationExists(const QString &) const override { return false; }
    std::optional<QString> shortVersion(const QString &) const override { return std::nullopt; }

    void openApplication(const QString &) override { notAvailable(); }
    void launchApplicationNamed(const QString &) override { notAvailable(); }
    void openFile(const QUrl &) override { notAvailable(); }

private:
    static void notAvailable()
    {
        qInfo("Tarnwick: Lightroom Classic is not available on this system");
    }
};

} // namespace

std::shared_ptr<LightroomApp> LightroomApp::system()
{
    static const std::shared_ptr<LightroomApp> absent = std::make_shared<AbsentLightroom>();
    return absent;
}
