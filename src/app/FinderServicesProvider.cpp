/*
 * Turns a file-manager URL list into a Copy Files hand-off: the first file URL is checked as a
 * folder, and only then is the application activated and the current state filled.
 */
#include "app/FinderServicesProvider.h"

#include "app/AppState.h"

#include <algorithm>
#include <utility>

FinderServicesProvider::FinderServicesProvider(std::function<void()> activate)
    : m_activate(std::move(activate))
{
}

std::optional<QUrl> FinderServicesProvider::firstFileURL(const QList<QUrl> &urls)
{
    // Any invalid entry voids the whole list, even one after a usable file URL.
    if (std::any_of(urls.cbegin(), urls.cend(), [](const QUrl &url) { return !url.isValid(); }))
        return std::nullopt;
    const auto first =
        std::find_if(urls.cbegin(), urls.cend(), [](const QUrl &url) { return url.isLocalFile(); });
    if (first == urls.cend())
        return std::nullopt;
    return *first;
}

void FinderServicesProvider::handOff(const QList<QUrl> &urls, HandOffField field) const
{
    const std::optional<QUrl> url = firstFileURL(urls);
    if (!url)
        return;
    // A file or a vanished folder would leave the Copy Files tool pointing at nothing usable.
    const HandOffUrl::Parsed parsed = HandOffUrl::forFolder(field, url->toLocalFile());
    const HandOffUrl *handOff = std::get_if<HandOffUrl>(&parsed);
    if (!handOff)
        return;
    // Activation waits for the folder check, so a refusal never brings the app forward.
    if (m_activate)
        m_activate();
    if (AppState *state = AppState::current())
        handOff->applyTo(*state);
}
