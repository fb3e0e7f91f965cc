#pragma once

// The texts of a transfer's speed and remaining time.

#include <QString>

#include <optional>

// "1.5 MB/s": the rate truncated to whole bytes, in the file-size text of ByteCountFormatter,
// with "/s". A rate that is not positive, not finite, or too large for a byte count is no
// rate at all and gives "—".
QString formatSpeed(double bytesPerSecond);

// "59s left", "1m 05s left", "25h 00m left" (hours are not capped). A negative time reads as
// "0s left".
QString formatTimeLeft(qint64 seconds);

// A time estimate in seconds as whole seconds, or none when the value is no estimate: not
// finite, negative, or beyond any real transfer (more than a century). Callers show what they
// show without an estimate instead of converting such a value to an integer.
std::optional<qint64> timeLeftEstimate(double seconds);

// A local path as shown to people: the home folder and anything under it written with "~"
// ("~", "~/Pictures"); any other path as it is, cleaned. A sibling of home ("/home/annx" beside
// "/home/ann") is not under it, and a home of "/" abbreviates nothing.
QString abbreviatedPath(const QString &path);

// `text` (a message that names folders among its words) with each path in the home folder
// written with "~", as abbreviatedPath writes it: "Couldn't create destination folder
// ~/Pictures/Shoots: Permission denied". A path that only begins with the home folder's name
// ("/home/annx" beside "/home/ann") is left as it is.
QString abbreviatingHomeIn(const QString &text);
