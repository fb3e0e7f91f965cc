/*
 * Converts a settings preset to and from an XML property-list file. Encoding walks the preset's
 * fields in a fixed order through `PlistWriter`, which stops at the first text XML cannot carry
 * and reports it by field. Decoding first parses the whole document with `PlistReader` into a
 * `PlistValue` tree, refusing anything outside a strict subset. `Fields` then pulls each named
 * field out of the root dictionary, checks its kind and keeps the first error. `write` and `read`
 * wrap these around a file, and `addImported` gives a read preset a new id and a free name before
 * storing it.
 */
#include "model/PresetFile.h"

#include "model/AppSettings.h"
#include "model/PresetEditing.h"
#include "platform/Text.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QXmlStreamReader>

#include <algorithm>
#include <vector>

namespace sk = settingkeys;

namespace {

// ---------------------------------------------------------------------------------------------
// Writing

// XML 1.0's Char production; everything else cannot be written, escaped or not.
bool isXmlChar(char32_t c)
{
    // Rules out the surrogate block, U+FFFE and U+FFFF, and every code below U+0020 except tab,
    // line feed and carriage return; a text holding U+0001, for one, cannot be written.
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
           (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// The first code point that XML cannot carry, or none. An unpaired surrogate counts as one.
std::optional<char32_t> firstUnwritable(const QString &text)
{
    // Walks UTF-16 code units and steps over a well-formed high/low pair as one unit. A lone high
    // or low surrogate, or a pair in the wrong order, is reported by its own code-unit value.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            ++i; // a valid pair is a code point above U+FFFF, always allowed
            continue;
        }
        if (c.isSurrogate() || !isXmlChar(c.unicode()))
            return c.unicode();
    }
    return std::nullopt;
}

// Builds the document text in memory. Call `begin`, then the keys and values, then `end`, and take
// `bytes` only when `ok` is true, since an unwritable text is left out of the output rather than
// replaced.
class PlistWriter {
public:
    // False once a text could not be written; `error` then says which and why.
    bool ok() const { return m_error.isEmpty(); }
    const QString &error() const { return m_error; }
    // UTF-8, matching the encoding the header declares.
    QByteArray bytes() const { return m_out.toUtf8(); }

    void begin()
    {
        m_out += QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                                "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                                "<plist version=\"1.0\">\n<dict>\n");
        // The top-level dictionary is now open, so its entries are indented by one tab.
        m_depth = 1;
    }
    void end() { m_out += QStringLiteral("</dict>\n</plist>\n"); }

    void key(const QString &name, const QString &where) { element(u"key", name, where); }
    void string(const QString &value, const QString &where) { element(u"string", value, where); }
    void integer(qint64 value)
    {
        indent();
        m_out += QStringLiteral("<integer>%1</integer>\n").arg(value);
    }
    void boolean(bool value)
    {
        indent();
        m_out += value ? QStringLiteral("<true/>\n") : QStringLiteral("<false/>\n");
    }
    // Each `open` needs a `close` of the same tag, or the depth and the nesting go wrong.
    void open(QStringView tag)
    {
        indent();
        m_out += u'<' + tag.toString() + QStringLiteral(">\n");
        ++m_depth;
    }
    void close(QStringView tag)
    {
        // The depth is lowered before indenting, so the end tag lines up with its start tag.
        --m_depth;
        indent();
        m_out += QStringLiteral("</") + tag.toString() + QStringLiteral(">\n");
    }

private:
    void indent() { m_out += QString(m_depth, u'\t'); }

    void element(QStringView tag, const QString &text, const QString &where)
    {
        // The whole element is dropped, not escaped. Only the first such text becomes the error;
        // for a name holding U+0001 the message reads "name holds … (U+0001)", after the hex is
        // upper-cased and padded to four digits.
        if (const auto bad = firstUnwritable(text)) {
            if (ok())
                m_error = QStringLiteral("%1 holds a character that an XML file cannot carry "
                                         "(U+%2).")
                              .arg(where, QString::number(static_cast<uint>(*bad), 16)
                                              .toUpper()
                                              .rightJustified(4, u'0'));
            return;
        }
        indent();
        m_out += u'<' + tag.toString() + u'>' + escaped(text) + QStringLiteral("</") +
                 tag.toString() + QStringLiteral(">\n");
    }

    // A carriage return is written as a reference: a reader turns a literal one into a line feed.
    static QString escaped(const QString &text)
    {
        QString out;
        out.reserve(text.size());
        // Only these four are replaced; quotes and apostrophes may stay literal in element
        // content.
        for (const QChar c : text) {
            switch (c.unicode()) {
            case u'&': out += QStringLiteral("&amp;"); break;
            case u'<': out += QStringLiteral("&lt;"); break;
            case u'>': out += QStringLiteral("&gt;"); break;
            case u'\r': out += QStringLiteral("&#13;"); break;
            default: out += c;
            }
        }
        return out;
    }

    // The document built so far.
    QString m_out;
    // The first write error; empty while every text could be written.
    QString m_error;
    // Tabs to put before the next line; it rises with each `open` and falls with each `close`.
    int m_depth = 0;
};

// Field writers: each writes its key and its value.
void put(PlistWriter &w, const QString &k, const QString &v) { w.key(k, k), w.string(v, k); }
void put(PlistWriter &w, const QString &k, qint64 v) { w.key(k, k), w.integer(v); }
void put(PlistWriter &w, const QString &k, bool v) { w.key(k, k), w.boolean(v); }
// Each element's index goes into its location, so a bad third entry in `allowedExtensions` is
// reported as `allowedExtensions[2]`.
void put(PlistWriter &w, const QString &k, const QStringList &list)
{
    w.key(k, k);
    w.open(u"array");
    for (qsizetype i = 0; i < list.size(); ++i)
        w.string(list.at(i), QStringLiteral("%1[%2]").arg(k).arg(i));
    w.close(u"array");
}
// Writes a nested dictionary whose keys are folder paths and whose values are arrays of kind
// texts. Entries come out in the map's key order.
void put(PlistWriter &w, const QString &k, const QMap<QString, QStringList> &map)
{
    w.key(k, k);
    w.open(u"dict");
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        const QString where = k + QStringLiteral("[\"") + it.key() + QStringLiteral("\"]");
        w.key(it.key(), k + QStringLiteral(" (a folder path)"));
        w.open(u"array");
        for (const QString &kind : it.value())
            w.string(kind, where);
        w.close(u"array");
    }
    w.close(u"dict");
}
// Each feed becomes a dictionary with `id`, `name` and `urlString`, and error locations name the
// feed, as in `icsFeeds[0].urlString`.
void put(PlistWriter &w, const QString &k, const QList<ICSFeed> &feeds)
{
    w.key(k, k);
    w.open(u"array");
    for (qsizetype i = 0; i < feeds.size(); ++i) {
        const QString where = QStringLiteral("%1[%2].").arg(k).arg(i);
        w.open(u"dict");
        put(w, QStringLiteral("id"), text::uuidText(feeds.at(i).id));
        w.key(QStringLiteral("name"), where);
        w.string(feeds.at(i).name, where + QStringLiteral("name"));
        w.key(QStringLiteral("urlString"), where);
        w.string(feeds.at(i).urlString, where + QStringLiteral("urlString"));
        w.close(u"dict");
    }
    w.close(u"array");
}
// An unset optional writes neither key nor value, and `decode` reads a missing optional key back
// as unset.
template <typename T>
void putOptional(PlistWriter &w, const QString &k, const std::optional<T> &value)
{
    if (value)
        put(w, k, *value);
}

// ---------------------------------------------------------------------------------------------
// Reading: first the whole document into a tree, then the preset out of the tree.

struct PlistValue {
    // Real, date and data are kept only as raw text and are never checked. They exist so that a
    // field holding one of them is refused as the wrong type.
    enum class Kind { String, Integer, Real, Boolean, Date, Data, Array, Dict };
    Kind kind = Kind::String;
    QString text; // string, and the raw text of real, date and data
    qint64 integer = 0;
    bool boolean = false;
    QStringList keys;              // dict, in file order, parallel to `items`
    std::vector<PlistValue> items; // array elements or dict values
};

// Wraps one `QXmlStreamReader` over the bytes. `readDocument` is called once and either returns
// the tree or leaves the first error in `error`.
class PlistReader {
public:
    explicit PlistReader(const QByteArray &bytes) : m_xml(bytes) {}

    std::optional<PlistValue> readDocument()
    {
        // Goes through the prolog token by token up to the first element. It refuses stray text,
        // unexpected tokens and a doctype with declarations of its own.
        while (!m_xml.atEnd()) {
            m_xml.readNext();
            switch (m_xml.tokenType()) {
            case QXmlStreamReader::StartDocument:
            case QXmlStreamReader::Comment:
            case QXmlStreamReader::ProcessingInstruction:
                break;
            case QXmlStreamReader::DTD:
                // The standard doctype only names the public DTD; one that declares anything of
                // its own (entities above all) is not ours.
                if (!m_xml.entityDeclarations().isEmpty() ||
                    !m_xml.notationDeclarations().isEmpty() || m_xml.text().contains(u'['))
                    return fail(QStringLiteral("the document type declares entities"));
                break;
            case QXmlStreamReader::Characters:
                if (!m_xml.isWhitespace())
                    return fail(QStringLiteral("text outside the property list"));
                break;
            // The first element ends the prolog, and `readRoot` handles everything from there on.
            case QXmlStreamReader::StartElement: return readRoot();
            case QXmlStreamReader::Invalid: return fail(m_xml.errorString());
            default: return fail(QStringLiteral("unexpected content before the property list"));
            }
        }
        // Reaching the end without any element means the input was empty or held only a prolog.
        return fail(QStringLiteral("no property list"));
    }

    const QString &error() const { return m_error; }

private:
    // Keeps only the first reason, so an error found deep inside a nested value is not overwritten
    // as the calls above it fail in turn.
    std::optional<PlistValue> fail(const QString &why)
    {
        if (m_error.isEmpty())
            m_error = why;
        return std::nullopt;
    }

    // Called with the first start tag current. It takes exactly one value element before
    // `</plist>` and then checks what follows.
    std::optional<PlistValue> readRoot()
    {
        if (m_xml.name() != u"plist")
            return fail(QStringLiteral("the root element is not a property list"));
        std::optional<PlistValue> root;
        while (true) {
            const auto token = nextSignificant();
            if (token == QXmlStreamReader::EndElement)
                break;
            // A second start element after the first value, or any other token, is refused.
            if (token != QXmlStreamReader::StartElement || root)
                return fail(QStringLiteral("a property list holds exactly one value"));
            // Depth 0 here, so a top-level dictionary or array counts as nesting level 1.
            root = readValue(0);
            if (!root)
                return std::nullopt;
        }
        if (!root)
            return fail(QStringLiteral("an empty property list"));
        // Only white space, comments and processing instructions may follow.
        while (!m_xml.atEnd()) {
            const auto token = nextSignificant();
            if (token == QXmlStreamReader::EndDocument)
                break;
            if (token == QXmlStreamReader::Invalid && !m_xml.hasError())
                break;
            return fail(m_xml.hasError() ? m_xml.errorString()
                                         : QStringLiteral("content after the property list"));
        }
        // An error the stream itself recorded still rejects the document, even though a value was
        // read.
        if (m_xml.hasError())
            return fail(m_xml.errorString());
        return root;
    }

    // The next token that is not white space, a comment or a processing instruction; an entity
    // reference or any other text is refused (as Invalid with an error set).
    QXmlStreamReader::TokenType nextSignificant()
    {
        while (true) {
            const auto token = m_xml.readNext();
            switch (token) {
            case QXmlStreamReader::Comment:
            case QXmlStreamReader::ProcessingInstruction: continue;
            case QXmlStreamReader::Characters:
                if (m_xml.isWhitespace())
                    continue;
                // Reports through `fail` and returns Invalid, which matches neither a start nor an
                // end tag, so every caller stops.
                fail(QStringLiteral("text where a value belongs"));
                return QXmlStreamReader::Invalid;
            case QXmlStreamReader::EntityReference:
                fail(QStringLiteral("an undeclared entity"));
                return QXmlStreamReader::Invalid;
            case QXmlStreamReader::Invalid:
                fail(m_xml.errorString());
                return QXmlStreamReader::Invalid;
            default: return token;
            }
        }
    }

    // The text of a leaf element up to its end tag; none when it holds an element or an entity.
    std::optional<QString> readText()
    {
        // Adjacent text pieces are joined, so `<string>a<!--x-->b</string>` gives "ab". An element
        // with no text, such as `<string/>`, gives an empty text.
        QString text;
        while (true) {
            switch (m_xml.readNext()) {
            case QXmlStreamReader::Characters: text += m_xml.text(); break;
            case QXmlStreamReader::Comment:
            case QXmlStreamReader::ProcessingInstruction: break;
            case QXmlStreamReader::EndElement: return text;
            case QXmlStreamReader::Invalid: fail(m_xml.errorString()); return std::nullopt;
            default: fail(QStringLiteral("markup inside a value")); return std::nullopt;
            }
        }
    }

    // Reads the value whose start tag is the current token, through its end tag.
    std::optional<PlistValue> readValue(int depth)
    {
        // Containers check the depth before they descend, so with a cap of N the reader never goes
        // more than N containers deep.
        const QString tag = m_xml.name().toString();
        PlistValue value;
        if (tag == u"dict" || tag == u"array") {
            if (depth + 1 > maxNesting())
                return fail(QStringLiteral("nested too deeply"));
            return tag == u"dict" ? readDict(depth + 1) : readArray(depth + 1);
        }
        if (tag == u"true" || tag == u"false") {
            const auto text = readText();
            if (!text)
                return std::nullopt;
            // `<true/>`, `<true></true>` and a tag holding only white space are all accepted.
            if (!text->trimmed().isEmpty())
                return fail(QStringLiteral("text inside a Boolean"));
            value.kind = PlistValue::Kind::Boolean;
            value.boolean = tag == u"true";
            return value;
        }
        const auto text = readText();
        if (!text)
            return std::nullopt;
        value.text = *text;
        if (tag == u"string") {
            value.kind = PlistValue::Kind::String;
        } else if (tag == u"integer") {
            // The pattern refuses hex, inner spaces and decimals such as "1.0", after surrounding
            // white space is trimmed. `fits` refuses values beyond 64 bits, such as
            // "9223372036854775808".
            static const QRegularExpression decimal(QStringLiteral("^[+-]?[0-9]+$"));
            const QString digits = text->trimmed();
            bool fits = false;
            value.integer = digits.toLongLong(&fits, 10);
            if (!decimal.match(digits).hasMatch() || !fits)
                return fail(QStringLiteral("an integer that is not a 64-bit decimal number"));
            value.kind = PlistValue::Kind::Integer;
        } else if (tag == u"real") {
            value.kind = PlistValue::Kind::Real;
        } else if (tag == u"date") {
            value.kind = PlistValue::Kind::Date;
        } else if (tag == u"data") {
            value.kind = PlistValue::Kind::Data;
        } else {
            return fail(QStringLiteral("an element that is no property-list value: ") + tag);
        }
        return value;
    }

    // Called after the `<array>` start tag. Each item is read through its own end tag, so the next
    // significant token is another item or the array's end tag.
    std::optional<PlistValue> readArray(int depth)
    {
        PlistValue array;
        array.kind = PlistValue::Kind::Array;
        while (true) {
            const auto token = nextSignificant();
            if (token == QXmlStreamReader::EndElement)
                return array;
            if (token != QXmlStreamReader::StartElement)
                return fail(QStringLiteral("a broken array"));
            auto item = readValue(depth);
            if (!item)
                return std::nullopt;
            array.items.push_back(std::move(*item));
        }
    }

    // Entries must pair one `<key>` with one value element. Keys and values are appended together,
    // so `keys` and `items` keep the same length.
    std::optional<PlistValue> readDict(int depth)
    {
        PlistValue dict;
        dict.kind = PlistValue::Kind::Dict;
        while (true) {
            auto token = nextSignificant();
            if (token == QXmlStreamReader::EndElement)
                return dict;
            if (token != QXmlStreamReader::StartElement || m_xml.name() != u"key")
                return fail(QStringLiteral("a dictionary entry without its key"));
            const auto key = readText();
            if (!key)
                return std::nullopt;
            // Two values under one key: which one was meant cannot be told.
            if (dict.keys.contains(*key))
                return fail(QStringLiteral("the key \"%1\" appears twice").arg(*key));
            token = nextSignificant();
            // A second `<key>` right after a key, or the dictionary's end tag there, means the key
            // has no value.
            if (token != QXmlStreamReader::StartElement || m_xml.name() == u"key")
                return fail(QStringLiteral("the key \"%1\" has no value").arg(*key));
            auto item = readValue(depth);
            if (!item)
                return std::nullopt;
            dict.keys.append(*key);
            dict.items.push_back(std::move(*item));
        }
    }

    static int maxNesting() { return presetfile::maxNesting; }

    QXmlStreamReader m_xml;
    QString m_error;
};

// Looks fields up by name in a decoded dictionary; the first fault is kept.
class Fields {
public:
    // Holds a reference to the dictionary, so a `Fields` must not outlive the tree it reads.
    // `prefix` goes before every key in error messages.
    Fields(const PlistValue &dict, QString prefix) : m_dict(dict), m_prefix(std::move(prefix)) {}

    bool ok() const { return m_error.isEmpty(); }
    const QString &error() const { return m_error; }

    // A required key records "missing" when it is absent; every read records "wrong type" when the
    // kind differs.
    void required(const char *key, QString &out) { read(key, out, true); }
    void required(const char *key, qint64 &out) { read(key, out, true); }
    void required(const char *key, bool &out) { read(key, out, true); }
    void required(const char *key, QStringList &out) { read(key, out, true); }
    // A UUID is stored as a string and parsed here. A text that fails to parse records "not a
    // UUID" and leaves `out` unchanged.
    void required(const char *key, QUuid &out)
    {
        QString text;
        if (read(key, text, true)) {
            const auto id = text::parseUuid(text);
            if (id)
                out = *id;
            else
                fault(key, QStringLiteral("not a UUID"));
        }
    }
    // An absent key leaves `out` as it was. A present key of the wrong kind still records an
    // error, even though the field is optional.
    template <typename T> void optional(const char *key, std::optional<T> &out)
    {
        T value{};
        if (read(key, value, false))
            out = std::move(value);
    }

private:
    const PlistValue *find(const char *key) const
    {
        // Exact, case-sensitive lookup. Only the keys the callers ask for are looked at, so extra
        // keys in the file are ignored.
        const qsizetype at = m_dict.keys.indexOf(QLatin1String(key));
        return at < 0 ? nullptr : &m_dict.items[static_cast<size_t>(at)];
    }
    // Returns false so that a caller can return its result directly.
    bool fault(const char *key, const QString &why)
    {
        if (m_error.isEmpty())
            m_error = m_prefix + QLatin1String(key) + QStringLiteral(": ") + why;
        return false;
    }
    // Finds the key and checks its kind; false (and a fault when required) when absent.
    const PlistValue *lookUp(const char *key, PlistValue::Kind kind, bool isRequired)
    {
        const PlistValue *value = find(key);
        if (!value) {
            if (isRequired)
                fault(key, QStringLiteral("missing"));
            return nullptr;
        }
        if (value->kind != kind) {
            fault(key, QStringLiteral("wrong type"));
            return nullptr;
        }
        return value;
    }
    bool read(const char *key, QString &out, bool isRequired)
    {
        const PlistValue *v = lookUp(key, PlistValue::Kind::String, isRequired);
        return v ? (out = v->text, true) : false;
    }
    bool read(const char *key, qint64 &out, bool isRequired)
    {
        const PlistValue *v = lookUp(key, PlistValue::Kind::Integer, isRequired);
        return v ? (out = v->integer, true) : false;
    }
    bool read(const char *key, bool &out, bool isRequired)
    {
        const PlistValue *v = lookUp(key, PlistValue::Kind::Boolean, isRequired);
        return v ? (out = v->boolean, true) : false;
    }
    bool read(const char *key, QStringList &out, bool isRequired)
    {
        const PlistValue *v = lookUp(key, PlistValue::Kind::Array, isRequired);
        if (!v)
            return false;
        // One non-string item fails the whole list; an empty array gives an empty list.
        const auto list = stringList(*v);
        return list ? (out = *list, true) : fault(key, QStringLiteral("not a list of texts"));
    }
    bool read(const char *key, QMap<QString, QStringList> &out, bool isRequired)
    {
        const PlistValue *v = lookUp(key, PlistValue::Kind::Dict, isRequired);
        if (!v)
            return false;
        // Filled in a fresh map and assigned only on success, so an error leaves `out` untouched.
        // The map orders entries by key, not by their order in the file.
        QMap<QString, QStringList> map;
        for (size_t i = 0; i < v->items.size(); ++i) {
            const auto list = v->items[i].kind == PlistValue::Kind::Array
                                  ? stringList(v->items[i])
                                  : std::nullopt;
            if (!list)
                return fault(key, QStringLiteral("not a map of lists of texts"));
            map.insert(v->keys.at(static_cast<qsizetype>(i)), *list);
        }
        out = map;
        return true;
    }
    bool read(const char *key, QList<ICSFeed> &out, bool isRequired)
    {
        const PlistValue *v = lookUp(key, PlistValue::Kind::Array, isRequired);
        if (!v)
            return false;
        QList<ICSFeed> feeds;
        for (size_t i = 0; i < v->items.size(); ++i) {
            // The prefix carries the feed's index, so nested errors read like `icsFeeds[1].name:
            // missing`.
            const QString prefix =
                m_prefix + QLatin1String(key) + QStringLiteral("[%1].").arg(i);
            if (v->items[i].kind != PlistValue::Kind::Dict) {
                if (m_error.isEmpty())
                    m_error = prefix.chopped(1) + QStringLiteral(": wrong type");
                return false;
            }
            Fields feed(v->items[i], prefix);
            ICSFeed decoded;
            feed.required("id", decoded.id);
            feed.required("name", decoded.name);
            feed.required("urlString", decoded.urlString);
            if (!feed.ok()) {
                // Only the feed's first error is copied up, and only when none was recorded
                // before.
                if (m_error.isEmpty())
                    m_error = feed.error();
                return false;
            }
            feeds.append(decoded);
        }
        out = feeds;
        return true;
    }
    static std::optional<QStringList> stringList(const PlistValue &array)
    {
        QStringList list;
        for (const PlistValue &item : array.items) {
            if (item.kind != PlistValue::Kind::String)
                return std::nullopt;
            list.append(item.text);
        }
        return list;
    }

    // A reference to the dictionary being read.
    const PlistValue &m_dict;
    // Put before each key in error messages; empty at the top level.
    QString m_prefix;
    // The first error; empty while every read has succeeded.
    QString m_error;
};

} // namespace

namespace presetfile {

// Writes the required fields in a fixed order, then the optional ones only when set. If any text
// cannot be carried, the result is an error naming the first such field instead of partial bytes.
DecodeResult<QByteArray> encode(const SettingsPreset &p)
{
    PlistWriter w;
    w.begin();
    put(w, QStringLiteral("id"), text::uuidText(p.id));
    put(w, QStringLiteral("name"), p.name);
    put(w, QStringLiteral("destinationPath"), p.destinationPath);
    put(w, QStringLiteral("concurrentFiles"), p.concurrentFiles);
    put(w, QStringLiteral("preserveFolderStructure"), p.preserveFolderStructure);
    put(w, QStringLiteral("verifyMode"), p.verifyMode);
    put(w, QStringLiteral("allowedExtensions"), p.allowedExtensions);
    put(w, QStringLiteral("afterCopyOpenFinder"), p.afterCopyOpenFinder);
    put(w, QStringLiteral("afterCopyDeleteOriginals"), p.afterCopyDeleteOriginals);
    put(w, QStringLiteral("afterCopyEject"), p.afterCopyEject);
    put(w, QStringLiteral("afterCopyNotify"), p.afterCopyNotify);
    put(w, QStringLiteral("extraDestinations"), p.extraDestinations);
    put(w, QStringLiteral("namingEngine"), p.namingEngine);
    put(w, QStringLiteral("folderNameTemplate"), p.folderNameTemplate);
    put(w, QStringLiteral("renameEnabled"), p.renameEnabled);
    put(w, QStringLiteral("renamePattern"), p.renamePattern);
    put(w, QStringLiteral("timeShiftDays"), p.timeShiftDays);
    put(w, QStringLiteral("timeShiftHours"), p.timeShiftHours);
    put(w, QStringLiteral("autoCreateTaskOnInsert"), p.autoCreateTaskOnInsert);
    put(w, QStringLiteral("autoStartCopy"), p.autoStartCopy);
    putOptional(w, QStringLiteral("typeSubfoldersEnabled"), p.typeSubfoldersEnabled);
    putOptional(w, QStringLiteral("jpegSubfolderName"), p.jpegSubfolderName);
    putOptional(w, QStringLiteral("rawSubfolderName"), p.rawSubfolderName);
    putOptional(w, QStringLiteral("videoSubfolderName"), p.videoSubfolderName);
    putOptional(w, QStringLiteral("timeShiftMinutes"), p.timeShiftMinutes);
    putOptional(w, QStringLiteral("primaryKinds"), p.primaryKinds);
    putOptional(w, QStringLiteral("mirrorKinds"), p.mirrorKinds);
    putOptional(w, QStringLiteral("copyOneCardAtATime"), p.copyOneCardAtATime);
    putOptional(w, QStringLiteral("concurrentFilesAutomatic"), p.concurrentFilesAutomatic);
    putOptional(w, QStringLiteral("useEventKit"), p.useEventKit);
    putOptional(w, QStringLiteral("icsFeeds"), p.icsFeeds);
    putOptional(w, QStringLiteral("excludedNameCharacters"), p.excludedNameCharacters);
    putOptional(w, QStringLiteral("excludedNameWords"), p.excludedNameWords);
    w.end();
    if (!w.ok())
        return DecodeError{w.error()};
    return w.bytes();
}

DecodeResult<SettingsPreset> decode(const QByteArray &bytes)
{
    // Anything over `maxFileBytes` is refused before parsing; `read` relies on this to catch a
    // file it stopped reading one byte past the cap.
    if (bytes.size() > maxFileBytes)
        return DecodeError{QStringLiteral("the file is larger than a preset can be")};
    PlistReader reader(bytes);
    const auto root = reader.readDocument();
    if (!root)
        return DecodeError{reader.error()};
    // A valid property list with an array or a string at its root is still not a preset.
    if (root->kind != PlistValue::Kind::Dict)
        return DecodeError{QStringLiteral("the root is not a dictionary")};

    // `p` starts default-constructed, so optional fields absent from the file stay unset.
    SettingsPreset p;
    Fields f(*root, QString());
    f.required("id", p.id);
    f.required("name", p.name);
    f.required("destinationPath", p.destinationPath);
    f.required("concurrentFiles", p.concurrentFiles);
    f.required("preserveFolderStructure", p.preserveFolderStructure);
    f.required("verifyMode", p.verifyMode);
    f.required("allowedExtensions", p.allowedExtensions);
    f.required("afterCopyOpenFinder", p.afterCopyOpenFinder);
    f.required("afterCopyDeleteOriginals", p.afterCopyDeleteOriginals);
    f.required("afterCopyEject", p.afterCopyEject);
    f.required("afterCopyNotify", p.afterCopyNotify);
    f.required("extraDestinations", p.extraDestinations);
    f.required("namingEngine", p.namingEngine);
    f.required("folderNameTemplate", p.folderNameTemplate);
    f.required("renameEnabled", p.renameEnabled);
    f.required("renamePattern", p.renamePattern);
    f.required("timeShiftDays", p.timeShiftDays);
    f.required("timeShiftHours", p.timeShiftHours);
    f.required("autoCreateTaskOnInsert", p.autoCreateTaskOnInsert);
    f.required("autoStartCopy", p.autoStartCopy);
    f.optional("typeSubfoldersEnabled", p.typeSubfoldersEnabled);
    f.optional("jpegSubfolderName", p.jpegSubfolderName);
    f.optional("rawSubfolderName", p.rawSubfolderName);
    f.optional("videoSubfolderName", p.videoSubfolderName);
    f.optional("timeShiftMinutes", p.timeShiftMinutes);
    f.optional("primaryKinds", p.primaryKinds);
    f.optional("mirrorKinds", p.mirrorKinds);
    f.optional("copyOneCardAtATime", p.copyOneCardAtATime);
    f.optional("concurrentFilesAutomatic", p.concurrentFilesAutomatic);
    f.optional("useEventKit", p.useEventKit);
    f.optional("icsFeeds", p.icsFeeds);
    f.optional("excludedNameCharacters", p.excludedNameCharacters);
    f.optional("excludedNameWords", p.excludedNameWords);
    // Reads go on after an error, but the message stays the first one, so the order of these calls
    // decides which error is reported.
    if (!f.ok())
        return DecodeError{f.error()};
    return p;
}

// Returns none on success and the reason otherwise. `QSaveFile` writes to a temporary file and
// replaces the target only on `commit`, so a failure at any step leaves an existing file as it
// was.
std::optional<QString> write(const SettingsPreset &preset, const QString &filePath)
{
    const auto bytes = encode(preset);
    // A text that XML cannot carry is reported before the file is opened at all.
    if (!bytes)
        return bytes.error().message;
    QSaveFile file(filePath);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    const qint64 written = file.write(*bytes);
    // A short write counts as failure, and the temporary file is discarded with `cancelWriting`.
    if (written != bytes->size()) {
        const QString why = written < 0 ? file.errorString()
                                        : QStringLiteral("Only part of the file could be written.");
        file.cancelWriting();
        return why;
    }
    if (!file.commit())
        return file.errorString();
    return std::nullopt;
}

DecodeResult<SettingsPreset> read(const QString &filePath)
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        return DecodeError{file.errorString()};
    // One byte past the cap tells an oversized file without reading all of it.
    const QByteArray bytes = file.read(maxFileBytes + 1);
    // A read error is reported as such, not as a damaged preset.
    if (file.error() != QFileDevice::NoError)
        return DecodeError{file.errorString()};
    return decode(bytes);
}

// The imported preset always gets a fresh id, so it cannot clash with a stored one, and a name no
// stored preset has in exactly that letter case. It is appended at the end of the list without
// sorting, and the stored copy is returned.
SettingsPreset addImported(AppSettings &settings, SettingsPreset preset, const QString &filePath)
{
    preset.id = QUuid::createUuid();
    QString base = text::trimWhitespace(preset.name);
    if (base.isEmpty()) {
        // The file's name without its last extension; a name that is all extension stays whole.
        const QString fileName = QFileInfo(filePath).fileName();
        const qsizetype dot = fileName.lastIndexOf(u'.');
        // For "Trip.backup.plist" the base is "Trip.backup"; for ".plist" the dot is at index 0,
        // so the whole name is kept.
        base = dot > 0 ? fileName.left(dot) : fileName;
    }
    QList<SettingsPreset> list = settings.get(sk::presets);
    // Case-sensitive, unlike `createPreset`, so a stored "trip" does not stop an import named
    // "Trip".
    preset.name = presetediting::freeName(base, list, Qt::CaseSensitive);
    list.append(preset);
    settings.set(sk::presets, list);
    return preset;
}

} // namespace presetfile
