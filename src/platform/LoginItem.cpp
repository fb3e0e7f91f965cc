/*
 * Writes and removes a desktop autostart entry for a program; the file's presence is the only
 * record of the setting. enable() makes the autostart folder and writes the entry through
 * QSaveFile, so the file is replaced whole at commit() or left as it was. The Exec value comes
 * from execValue(), which quotes the path by shell-like rules, doubles percent signs, then applies
 * the key-file string escapes, in that order.
 */
#include "platform/LoginItem.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>

LoginItem::LoginItem(QString executable) : m_executable(std::move(executable)) {}

LoginItem LoginItem::current()
{
    return LoginItem(QCoreApplication::applicationFilePath());
}

QString LoginItem::filePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/autostart/tarnwick-copy.desktop");
}

bool LoginItem::isEnabled() const
{
    return QFileInfo::exists(filePath());
}

std::optional<QString> LoginItem::enable() const
{
    const QString path = filePath();
    const QString folder = QFileInfo(path).absolutePath();
    // mkpath also succeeds when the folder already exists, so only a folder that cannot be made
    // ends here.
    if (!QDir().mkpath(folder))
        return QCoreApplication::translate("LoginItem", "Cannot create the folder %1.").arg(folder);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    // The write's result is not checked here: QSaveFile records a failed write, and commit() then
    // fails and discards the temporary file, leaving any earlier entry in place.
    file.write(desktopEntry(m_executable));
    if (!file.commit())
        return file.errorString();
    return std::nullopt;
}

std::optional<QString> LoginItem::disable() const
{
    if (!isEnabled())
        return std::nullopt;
    QFile file(filePath());
    if (!file.remove())
        return file.errorString();
    return std::nullopt;
}

void LoginItem::setEnabled(bool enabled) const
{
    // A returned message means the chosen operation failed; success is silent.
    if (const std::optional<QString> failure = enabled ? enable() : disable())
        qWarning().noquote() << QStringLiteral("Login item change failed: ") + *failure;
}

QByteArray LoginItem::desktopEntry(const QString &executable)
{
    const QString text = QStringLiteral("[Desktop Entry]\n"
                                        "Type=Application\n"
                                        "Name=Tarnwick Copy\n"
                                        "Exec=%1\n"
                                        "Terminal=false\n")
                             .arg(execValue(executable));
    return text.toUtf8();
}

QString LoginItem::execValue(const QString &executable)
{
    // Quoting first: inside double quotes these four are taken literally only after a backslash.
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|`$&;*?#()");
    // Quoting happens only for these characters. For example, /home/a$b needs quotes and becomes
    // "/home/a\$b", and the value escapes below then double that backslash, giving "/home/a\\$b".
    const bool mustQuote = std::any_of(executable.cbegin(), executable.cend(),
                                       [](QChar c) { return reserved.contains(c); });
    QString argument;
    if (mustQuote) {
        argument = QStringLiteral("\"");
        for (QChar c : executable) {
            if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
                argument += u'\\';
            argument += c;
        }
        argument += u'"';
    } else {
        argument = executable;
    }
    // A lone percent sign would start a field code.
    argument.replace(u'%', QStringLiteral("%%"));
    // Then the escapes of every string value in the file, which readers undo before unquoting.
    QString value;
    for (QChar c : argument) {
        switch (c.unicode()) {
        case u'\\':
            value += QStringLiteral("\\\\");
            break;
        case u'\n':
            value += QStringLiteral("\\n");
            break;
        case u'\t':
            value += QStringLiteral("\\t");
            break;
        case u'\r':
            value += QStringLiteral("\\r");
            break;
        default:
            value += c;
        }
    }
    return value;
}
