#include "model/ByteCountFormatter.h"

#include <QLocale>

#include <array>

namespace {

struct Unit {
    const char *name;
    quint64 divisor; // bytes per unit
    int decimals;    // fraction digits shown at most
};

constexpr std::array<Unit, 6> kUnits{{
    {"KB", 1000ULL, 0},
    {"MB", 1000ULL * 1000, 1},
    {"GB", 1000ULL * 1000 * 1000, 1},
    {"TB", 1000ULL * 1000 * 1000 * 1000, 1},
    {"PB", 1000ULL * 1000 * 1000 * 1000 * 1000, 1},
    {"EB", 1000ULL * 1000 * 1000 * 1000 * 1000 * 1000, 1},
}};

// Rounds magnitude / divisor to the unit's decimals, half away from zero, in integer steps of
// the last shown digit, so that no double ever rounds 1.45 MB the wrong way.
quint64 roundedSteps(quint64 magnitude, const Unit &unit)
{
    const quint64 step = unit.decimals == 0 ? unit.divisor : unit.divisor / 10;
    return magnitude / step + (magnitude % step >= (step + 1) / 2 ? 1 : 0);
}

QString numberText(quint64 steps, int decimals)
{
    const QLocale locale;
    if (decimals == 0 || steps % 10 == 0)
        return locale.toString(decimals == 0 ? steps : steps / 10);
    return locale.toString(steps / 10) + locale.decimalPoint() + QString::number(steps % 10);
}

} // namespace

QString ByteCountFormatter::format(qint64 byteCount)
{
    if (byteCount == 0)
        return QStringLiteral("Zero KB");
    const QString sign = byteCount < 0 ? QStringLiteral("-") : QString();
    // The magnitude of the smallest qint64 does not fit in a qint64, but does in a quint64.
    const quint64 magnitude =
        byteCount < 0 ? quint64(-(byteCount + 1)) + 1 : static_cast<quint64>(byteCount);
    if (magnitude < 1000)
        return sign + QString::number(magnitude) +
               (magnitude == 1 ? QStringLiteral(" byte") : QStringLiteral(" bytes"));

    std::size_t index = 0;
    while (index + 1 < kUnits.size() && magnitude >= kUnits[index + 1].divisor)
        ++index;
    quint64 steps = roundedSteps(magnitude, kUnits[index]);
    const quint64 stepsPerThousand = kUnits[index].decimals == 0 ? 1000 : 10000;
    if (steps >= stepsPerThousand && index + 1 < kUnits.size())
        steps = roundedSteps(magnitude, kUnits[++index]);
    return sign + numberText(steps, kUnits[index].decimals) + QLatin1Char(' ') +
           QLatin1String(kUnits[index].name);
}
