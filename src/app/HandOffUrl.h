#pragma once

// A folder handed to the Copy Files tool from outside: the tarnwick:// URLs that the file-manager
// menus open ("tarnwick://copy-from?path=…", "tarnwick://copy-to?path=…") and the folders given
// to the copy-from-here and copy-to-here services. A hand-off names an existing folder by its
// absolute path; anything else is refused before it reaches the application state.

#include <QString>
#include <QUrl>

#include <variant>

class AppState;

// Which pending folder of the application state a hand-off fills.
enum class HandOffField { source, destination };

class HandOffUrl {
public:
    enum class Refusal {
        notOurScheme, // the text does not start with exactly "tarnwick://"
        unknownHost,  // the host is not exactly "copy-from" or "copy-to" (or has a port, a user)
        noPath,       // no "path" query item, or an empty one
        notAbsolute,  // the path is relative
        notAFolder,   // nothing there, or a file
    };
    using Parsed = std::variant<HandOffUrl, Refusal>;

    // Reads the raw text of a URL. Scheme and host are checked case-sensitively on the text as
    // given, since QUrl would lower-case them.
    static Parsed parse(const QString &text);
    // The hand-off of the folder at `path`, when it is an absolute path of an existing folder.
    static Parsed forFolder(HandOffField field, const QString &path);

    HandOffField field() const { return m_field; }
    // The folder as a file URL, its path cleaned of "." and ".." steps and a trailing slash.
    const QUrl &folder() const { return m_folder; }

    // Sets the state's pending source or destination to the folder, then asks for the Copy Files
    // tool.
    void applyTo(AppState &state) const;

private:
    HandOffUrl(HandOffField field, QUrl folder);

    HandOffField m_field;
    QUrl m_folder;
};
