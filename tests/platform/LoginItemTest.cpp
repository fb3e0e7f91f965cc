#include "platform/LoginItem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

// Every message logged while it lives.
class LogCapture {
public:
    LogCapture()
    {
        s_lines.clear();
        m_previous = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture() { qInstallMessageHandler(m_previous); }
    const QStringList &lines() const { return s_lines; }

private:
    static void handle(QtMsgType, const QMessageLogContext &, const QString &message)
    {
        s_lines << message;
    }
    static inline QStringList s_lines;
    QtMessageHandler m_previous = nullptr;
};

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(LoginItem, EnableWritesTheAutostartEntryAndDisableRemovesIt)
{
    const QString expectedPath =
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
        QStringLiteral("/autostart/tarnwick-copy.desktop");
    ASSERT_EQ(LoginItem::filePath(), expectedPath);
    const LoginItem item(QStringLiteral("/opt/Tarnwick Copy/tarnwick-copy"));
    LogCapture log;

    item.setEnabled(true);
    EXPECT_TRUE(item.isEnabled());
    EXPECT_EQ(readAll(expectedPath), QByteArray("[Desktop Entry]\n"
                                                "Type=Application\n"
                                                "Name=Tarnwick Copy\n"
                                                "Exec=\"/opt/Tarnwick Copy/tarnwick-copy\"\n"
                                                "Terminal=false\n"));
    item.setEnabled(true); // again, as at every start
    EXPECT_TRUE(item.isEnabled());

    item.setEnabled(false);
    EXPECT_FALSE(QFileInfo::exists(expectedPath));
    item.setEnabled(false); // not registered: nothing to do, nothing to say
    EXPECT_FALSE(item.isEnabled());
    EXPECT_EQ(log.lines(), QStringList());
}

TEST(LoginItem, ExecValueQuotesAndEscapesThePath)
{
    const struct {
        const char *path;
        const char *exec;
    } cases[] = {
        {"/usr/bin/tarnwick-copy", "/usr/bin/tarnwick-copy"},
        {"/opt/Tarnwick Copy/tarnwick-copy", "\"/opt/Tarnwick Copy/tarnwick-copy\""},
        {"/opt/a$b\"c`d/x", "\"/opt/a\\\\$b\\\\\"c\\\\`d/x\""},
        {"/opt/back\\slash/x", "\"/opt/back\\\\\\\\slash/x\""},
        {"/opt/it's/x", "\"/opt/it's/x\""},
        {"/opt/a|b/x", "\"/opt/a|b/x\""},
        {"/opt/100%/x", "/opt/100%%/x"},
        {"/opt/two\nlines/x", "\"/opt/two\\nlines/x\""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(LoginItem::execValue(QString::fromUtf8(c.path)), QString::fromUtf8(c.exec));
    }
}

TEST(LoginItem, AFailureIsLoggedAsOneLine)
{
    // A file where the autostart folder belongs.
    const QString folder = QFileInfo(LoginItem::filePath()).absolutePath();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(folder).absolutePath()));
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    LogCapture log;

    LoginItem(QStringLiteral("/usr/bin/tarnwick-copy")).setEnabled(true);

    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(log.lines().first().startsWith(QStringLiteral("Login item change failed: ")))
        << log.lines().first().toStdString();
    EXPECT_GT(log.lines().first().size(), QStringLiteral("Login item change failed: ").size());
}
