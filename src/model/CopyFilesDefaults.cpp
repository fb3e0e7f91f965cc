/*
 * Reads and writes the Copy Files defaults as separate keys of a DefaultsStore. load starts from a
 * default-built value and replaces each field with the stored value or its fall-back. It clamps
 * the file count and maps the verify text to a VerifyMode. save writes the fields back unchanged.
 */
#include "model/CopyFilesDefaults.h"

#include "platform/DefaultsStore.h"

#include <algorithm>

namespace {

QString key(const char *name)
{
    return QString::fromLatin1(name);
}

} // namespace

CopyFilesDefaults CopyFilesDefaults::load(const DefaultsStore &defaults)
{
    CopyFilesDefaults d;
    d.source = defaults.stringValue(key("copyFilesSource")).value_or(QString());
    d.destination = defaults.stringValue(key("copyFilesDestination")).value_or(QString());
    d.types = defaults.stringValue(key("copyFilesTypes")).value_or(QStringLiteral("all"));
    d.video = defaults.boolValue(key("copyFilesVideo")).value_or(false);
    d.speedAuto = defaults.boolValue(key("copyFilesSpeedAuto")).value_or(true);
    // The clamp applies on read only: a stored 0 loads as 1 and a stored 40 as 16.
    d.concurrent = std::clamp(defaults.integerValue(key("copyFilesConcurrent")).value_or(4),
                              minConcurrent, maxConcurrent);
    // Only the two other mode names count; anything else, "xxhash" included, is xxHash64.
    const auto verify = defaults.stringValue(key("copyFilesVerify")).value_or(QString());
    // The comparison is exact and case-sensitive, so a stored "Size" also gives xxhash.
    d.verify = verify == u"size"       ? VerifyMode::size
               : verify == u"checksum" ? VerifyMode::checksum
                                       : VerifyMode::xxhash;
    d.oneAtATime = defaults.boolValue(key("copyFilesOneAtATime")).value_or(true);
    d.openFinder = defaults.boolValue(key("copyFilesOpenFinder")).value_or(true);
    d.notify = defaults.boolValue(key("copyFilesNotify")).value_or(true);
    return d;
}

void CopyFilesDefaults::save(DefaultsStore &defaults) const
{
    defaults.setString(key("copyFilesSource"), source);
    defaults.setString(key("copyFilesDestination"), destination);
    defaults.setString(key("copyFilesTypes"), types);
    defaults.setBool(key("copyFilesVideo"), video);
    defaults.setBool(key("copyFilesSpeedAuto"), speedAuto);
    defaults.setInteger(key("copyFilesConcurrent"), concurrent);
    // Stored as the text rawValue gives; load maps only "size" and "checksum" back to other modes.
    defaults.setString(key("copyFilesVerify"), rawValue(verify));
    defaults.setBool(key("copyFilesOneAtATime"), oneAtATime);
    defaults.setBool(key("copyFilesOpenFinder"), openFinder);
    defaults.setBool(key("copyFilesNotify"), notify);
    // load never reads this key.
    defaults.setBool(key("copyFilesRemember"), true);
}
