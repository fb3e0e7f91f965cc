/*
 * Talks to the UDisks2 service on the system bus with blocking D-Bus calls. It checks whether the
 * service is present, resolves a device path to a block object and reads that object's properties,
 * and unmounts, mounts, formats or powers off by object path. Every call goes through one helper
 * that turns a missing bus into an error reply, so each caller handles failures the same way: a
 * reply that is not a ReplyMessage becomes a UDisks2Error built from its message or error name.
 * The service keeps no state of its own, and system() hands out a fresh instance each time.
 */
#include "platform/UDisks2.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QFileInfo>
#include <QVariantMap>

namespace {

const QString service = QStringLiteral("org.freedesktop.UDisks2");
const QString managerPath = QStringLiteral("/org/freedesktop/UDisks2/Manager");
const QString managerInterface = QStringLiteral("org.freedesktop.UDisks2.Manager");
const QString blockInterface = QStringLiteral("org.freedesktop.UDisks2.Block");
const QString filesystemInterface = QStringLiteral("org.freedesktop.UDisks2.Filesystem");
const QString driveInterface = QStringLiteral("org.freedesktop.UDisks2.Drive");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

// Making a file system on a large card can take minutes; everything else answers quickly.
constexpr int callTimeoutMs = 60 * 1000;
// Formatting gets 15 minutes; every other call gets 60 seconds before the bus reports a timeout.
constexpr int formatTimeoutMs = 15 * 60 * 1000;

QString objectPathText(const QVariant &value)
{
    // A value that is not an object path gives an empty string.
    return value.value<QDBusObjectPath>().path();
}

// UDisks2 gives device paths as NUL-terminated byte arrays.
QString bytePath(const QVariant &value)
{
    QByteArray bytes = value.toByteArray();
    // Inside a GetAll dictionary a byte array can arrive still marshalled, so it is demarshalled
    // here; otherwise toByteArray already holds it.
    if (value.canConvert<QDBusArgument>()) {
        const QDBusArgument argument = value.value<QDBusArgument>();
        argument >> bytes;
    }
    // Only the one terminating NUL is removed: "/dev/sdb1\0" becomes "/dev/sdb1".
    if (bytes.endsWith('\0'))
        bytes.chop(1);
    return QString::fromLocal8Bit(bytes);
}

class SystemUDisks2 final : public UDisks2 {
public:
    // True when the service is running now or the bus can start it on demand; a failed query gives
    // false or an empty list.
    bool isAvailable() override
    {
        QDBusConnection bus = QDBusConnection::systemBus();
        if (!bus.isConnected() || !bus.interface())
            return false;
        if (bus.interface()->isServiceRegistered(service).value())
            return true;
        return bus.interface()->activatableServiceNames().value().contains(service);
    }

    BlockLookup findBlock(const QString &device) override
    {
        QDBusMessage resolve = QDBusMessage::createMethodCall(
            service, managerPath, managerInterface, QStringLiteral("ResolveDevice"));
        // ResolveDevice takes a device spec dictionary, here with only "path", and an empty
        // options dictionary, and returns a list of object paths.
        resolve << QVariantMap{{QStringLiteral("path"), device}} << QVariantMap();
        const QDBusMessage reply = call(resolve, callTimeoutMs);
        QString objectPath;
        if (reply.type() == QDBusMessage::ReplyMessage) {
            const auto paths = qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().value(0));
            // An empty list means the service knows no such device, which is reported as an error,
            // not as an empty block.
            if (paths.isEmpty())
                return {std::nullopt,
                        UDisks2Error{QStringLiteral("No disk is known as %1").arg(device)}};
            // When several objects match, the first is used.
            objectPath = paths.first().path();
        } else if (reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.UnknownMethod")) {
            // Older services have no ResolveDevice; their object paths follow the kernel's name.
            objectPath = QStringLiteral("/org/freedesktop/UDisks2/block_devices/") +
                         QFileInfo(QFileInfo(device).canonicalFilePath()).fileName();
        } else {
            // Any other failure, including a missing bus or a timeout, passes the reply's text
            // through.
            return {std::nullopt, errorOf(reply)};
        }

        QDBusMessage getAll = QDBusMessage::createMethodCall(
            service, objectPath, propertiesInterface, QStringLiteral("GetAll"));
        getAll << blockInterface;
        const QDBusMessage properties = call(getAll, callTimeoutMs);
        if (properties.type() != QDBusMessage::ReplyMessage)
            return {std::nullopt, errorOf(properties)};
        // GetAll returns one dictionary of the Block interface's properties, keyed by name.
        const QVariantMap values = qdbus_cast<QVariantMap>(properties.arguments().value(0));
        Block block;
        block.objectPath = objectPath;
        block.device = bytePath(values.value(QStringLiteral("Device")));
        block.drive = objectPathText(values.value(QStringLiteral("Drive")));
        // "/" is the object path used when the block has no drive, so it becomes an empty string.
        if (block.drive == QLatin1String("/"))
            block.drive.clear();
        block.idType = values.value(QStringLiteral("IdType")).toString();
        block.idLabel = values.value(QStringLiteral("IdLabel")).toString();
        block.idUUID = values.value(QStringLiteral("IdUUID")).toString();
        return {block, std::nullopt};
    }

    std::optional<UDisks2Error> unmount(const QString &blockObject) override
    {
        // Passing no leading arguments makes simpleCall send only an empty options dictionary.
        return simpleCall(blockObject, filesystemInterface, QStringLiteral("Unmount"), {},
                          callTimeoutMs);
    }

    std::optional<UDisks2Error> mount(const QString &blockObject) override
    {
        return simpleCall(blockObject, filesystemInterface, QStringLiteral("Mount"), {},
                          callTimeoutMs);
    }

    std::optional<UDisks2Error> powerOff(const QString &driveObject) override
    {
        return simpleCall(driveObject, driveInterface, QStringLiteral("PowerOff"), {},
                          callTimeoutMs);
    }

    std::optional<UDisks2Error> format(const QString &blockObject, const QString &type,
                                       const QString &label) override
    {
        // Here the list already ends with the options dictionary, holding the label, so simpleCall
        // sends it as given after the type.
        return simpleCall(blockObject, blockInterface, QStringLiteral("Format"),
                          {type, QVariantMap{{QStringLiteral("label"), label}}}, formatTimeoutMs);
    }

private:
    // Blocks the calling thread until the reply, an error or the timeout; with no system bus it
    // returns a built error reply, so callers check only the reply type.
    static QDBusMessage call(const QDBusMessage &message, int timeoutMs)
    {
        QDBusConnection bus = QDBusConnection::systemBus();
        if (!bus.isConnected())
            return message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.NoServer"),
                                            QStringLiteral("The system bus is not available"));
        return bus.call(message, QDBus::Block, timeoutMs);
    }

    static UDisks2Error errorOf(const QDBusMessage &reply)
    {
        const QString said = reply.errorMessage().trimmed();
        // The trimmed message is used when there is one, for example "Device is busy"; otherwise
        // the D-Bus error name.
        return {said.isEmpty() ? reply.errorName() : said};
    }

    // A method whose last argument is the options dictionary, with nothing in it but what
    // `leading` holds before it.
    static std::optional<UDisks2Error> simpleCall(const QString &objectPath,
                                                  const QString &interface, const QString &method,
                                                  QVariantList leading, int timeoutMs)
    {
        QDBusMessage message =
            QDBusMessage::createMethodCall(service, objectPath, interface, method);
        // Without leading arguments only an empty options dictionary is sent; otherwise the
        // caller's list is sent unchanged and must end with the options dictionary itself.
        if (leading.isEmpty())
            leading.append(QVariantMap());
        message.setArguments(leading);
        const QDBusMessage reply = call(message, timeoutMs);
        if (reply.type() == QDBusMessage::ReplyMessage)
            return std::nullopt;
        return errorOf(reply);
    }
};

} // namespace

std::shared_ptr<UDisks2> UDisks2::system()
{
    // The instance holds no state and opens the system bus at each call, so separate instances
    // behave the same.
    return std::make_shared<SystemUDisks2>();
}
