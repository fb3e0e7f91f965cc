#pragma once

// The copy-from-here and copy-to-here services: a list of file URLs in the order the file manager
// gave them becomes the Copy Files tool's pending source or destination. It does what the
// tarnwick:// URLs do, for callers that hold file URLs instead of URL text. Main thread only.

#include "app/HandOffUrl.h"

#include <QList>
#include <QUrl>

#include <functional>
#include <optional>

class FinderServicesProvider {
public:
    // `activate` brings the application to the front.
    explicit FinderServicesProvider(std::function<void()> activate);

    // The first file URL of the list, taken whole or not at all: an invalid entry gives none, and
    // entries that are not file URLs are passed over.
    static std::optional<QUrl> firstFileURL(const QList<QUrl> &urls);

    // Activates the application and hands the first file URL, when it names a folder, to the
    // current application state (if any). No file URL, or not a folder: nothing happens at all.
    void handOff(const QList<QUrl> &urls, HandOffField field) const;
    void copyFromHere(const QList<QUrl> &urls) const { handOff(urls, HandOffField::source); }
    void copyToHere(const QList<QUrl> &urls) const { handOff(urls, HandOffField::destination); }

private:
    std::function<void()> m_activate;
};
