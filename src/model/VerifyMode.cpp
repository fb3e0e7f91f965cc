/*
 * Maps each verification mode to its stored raw text and its display name through one table.
 * Lookups in either direction scan that table in order, while the list offered to pickers is kept
 * separately.
 */
#include "model/VerifyMode.h"

namespace {

struct ModeText {
    VerifyMode mode;
    const char *raw;
    const char *display;
};

const ModeText modeTexts[] = {
    {VerifyMode::size, "size", "File size"},
    {VerifyMode::xxhash, "xxhash", "xxHash64"},
    {VerifyMode::checksum, "checksum", "SHA-256"},
};

const ModeText &textsOf(VerifyMode mode)
{
    for (const ModeText &t : modeTexts) {
        if (t.mode == mode)
            return t;
    }
    // Reached only if a mode had no row in the table; it then answers with the second row, xxhash.
    return modeTexts[1];
}

} // namespace

QString rawValue(VerifyMode mode)
{
    return QString::fromLatin1(textsOf(mode).raw);
}

std::optional<VerifyMode> verifyModeFromRawValue(const QString &text)
{
    for (const ModeText &t : modeTexts) {
        if (text == QLatin1String(t.raw))
            return t.mode;
    }
    return std::nullopt;
}

QString displayName(VerifyMode mode)
{
    return QString::fromLatin1(textsOf(mode).display);
}

const QList<VerifyMode> &allVerifyModes()
{
    // A function-local static, built on the first call and handed out by reference, so every
    // caller shares the same list.
    static const QList<VerifyMode> modes = {VerifyMode::size, VerifyMode::xxhash,
                                            VerifyMode::checksum};
    return modes;
}
