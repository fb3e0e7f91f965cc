/*
 * Maps each naming engine to its stored raw text and its display name through one table, and maps
 * raw text back to an engine. `rawValue`, `displayName` and the parser all read that same table,
 * so a new engine needs one row there and an entry in `allNamingEngines`.
 */
#include "model/NamingEngine.h"

namespace {

struct EngineText {
    NamingEngine engine;
    const char *raw;
    const char *display;
};

const EngineText engineTexts[] = {
    {NamingEngine::automatic, "auto", "Automatic (best available)"},
    {NamingEngine::onDevice, "onDevice", "Apple on-device AI"},
    {NamingEngine::claude, "claude", "Claude API"},
    {NamingEngine::off, "off", "Off (no AI suggestions)"},
};

const EngineText &textsOf(NamingEngine engine)
{
    for (const EngineText &t : engineTexts) {
        if (t.engine == engine)
            return t;
    }
    // An engine value with no row in the table falls back to the first row, so the caller gets the
    // automatic engine's texts.
    return engineTexts[0];
}

} // namespace

QString rawValue(NamingEngine engine)
{
    return QString::fromLatin1(textsOf(engine).raw);
}

std::optional<NamingEngine> namingEngineFromRawValue(const QString &text)
{
    for (const EngineText &t : engineTexts) {
        if (text == QLatin1String(t.raw))
            return t.engine;
    }
    return std::nullopt;
}

QString displayName(NamingEngine engine)
{
    return QString::fromUtf8(textsOf(engine).display);
}

const QList<NamingEngine> &allNamingEngines()
{
    static const QList<NamingEngine> engines = {NamingEngine::automatic, NamingEngine::onDevice,
                                                NamingEngine::claude, NamingEngine::off};
    return engines;
}
