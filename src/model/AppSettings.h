#pragma once

// The one settings object. Every setting lives in one key table (name, type, default, read rule,
// legacy key); loading, writing, reloading and the views all go through that table. A value is
// written to the defaults store the moment it is assigned.

#include "model/CopyTypes.h"
#include "model/SettingsKeys.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include <functional>
#include <optional>
#include <type_traits>
#include <variant>
#include <vector>

class DefaultsStore;

// How start-up and reload read a key from the store. An absent key, or a value of another type,
// gives the key's default unless the rule says otherwise.
enum class ReadRule {
    String,             // a string
    Integer,            // an integer; absent reads as 0 before the key's own fix-ups
    Boolean,            // a Boolean; absent reads as false
    BooleanDefaultTrue, // a Boolean; absent or not a Boolean reads as true
    IntegerOrDefault,   // an integer; absent or not an integer gives the default
    StringList,         // a list of strings
    JsonData,           // data holding JSON of the key's type; undecodable data gives the default
};

// A setting's value in memory. Each key holds exactly one of these alternatives, the type of its
// handle in `settingkeys`.
using SettingValue =
    std::variant<bool, qint64, QString, std::optional<QString>, QStringList, VerifyMode,
                 NamingEngine, MirrorKinds, ShareURLMap, QList<BackupJob>, QList<CloudDestination>,
                 QList<NamingExample>, QList<NamingField>, QList<SettingsPreset>, QList<ICSFeed>>;

class AppSettings : public QObject {
    Q_OBJECT

public:
    // Loads every key from the store (with the legacy migrations) and back-fills the feeds of
    // presets that predate them, which is the only write the load makes.
    explicit AppSettings(DefaultsStore &defaults, QObject *parent = nullptr);
    ~AppSettings() override;
    AppSettings(const AppSettings &) = delete;
    AppSettings &operator=(const AppSettings &) = delete;

    // The application's instance over the JSON defaults file, made on first use.
    static AppSettings &shared();

    DefaultsStore &defaults() const { return m_defaults; }

    // Typed access: `settings.get(settingkeys::verifyMode)`.
    template <typename T> const T &get(Setting<T> setting) const
    {
        return std::get<T>(value(setting.key));
    }
    // Stores the value, tells observers and writes the key at once, also when it is unchanged.
    template <typename T> void set(Setting<T> setting, std::type_identity_t<T> newValue)
    {
        assign(setting.key, SettingValue(std::in_place_type<T>, std::move(newValue)));
    }

    const SettingValue &value(SettingKey key) const;
    // Untyped write; a value whose alternative is not the key's type is refused with a warning.
    void setValue(SettingKey key, SettingValue newValue);

    // Stores what `change` makes of the value as the store holds it now, read afresh so that
    // what another process wrote meanwhile is built on rather than lost; holds the result and
    // tells observers. For changes of one entry of a list ("this destination first").
    template <typename T>
    void update(Setting<T> setting, const std::function<T(const T &stored)> &change)
    {
        updateValue(setting.key, [&change](const SettingValue &stored) {
            return SettingValue(std::in_place_type<T>, change(std::get<T>(stored)));
        });
    }
    // Takes in the key as the store holds it now (another process may have written it) and
    // tells observers when that differs from what is held. Writes nothing.
    void refresh(SettingKey key);

    // The key table.
    static QString keyName(SettingKey key);
    static std::optional<SettingKey> keyNamed(const QString &name);
    static ReadRule readRule(SettingKey key);
    static SettingValue defaultValue(SettingKey key);
    // The keys that reload() accepts, in matching order.
    static const QList<SettingKey> &reloadableKeys();

    // Presets.
    void apply(const SettingsPreset &preset);
    SettingsPreset makePreset(const QString &name) const;
    void savePreset(const QString &name);
    static void sortPresets(QList<SettingsPreset> &presets);
    void deletePreset(const SettingsPreset &preset);

    // The snapshot a copy run takes when it starts, and values derived from the settings.
    // A keychain look-up by account: the secret, or none.
    using KeychainLookup = std::function<std::optional<QString>(const QString &account)>;
    // The URL of the network share that holds a file URL, or none for a local volume.
    using RemountLookup = std::function<std::optional<QUrl>(const QUrl &fileURL)>;
    CopySettingsSnapshot snapshot() const;
    CopySettingsSnapshot snapshot(const KeychainLookup &keychainString) const;
    double timeShiftSeconds() const;
    void rememberDestination(const QString &path);
    // Whether rememberDestination(path) would store only what the settings hold already: a
    // caller on a hot path may then leave out the write (and its flush to disk).
    bool remembersDestination(const QString &path) const;
    void rememberShareURL(const QString &folderPath);
    void rememberShareURL(const QString &folderPath, const RemountLookup &remountURL);
    std::optional<QUrl> shareURL(const QString &path) const;

    // Re-reads one key that settings sync changed in the store, assigns it (which writes it back)
    // and tells observers. Keys that sync does not mirror are ignored.
    void reload(const QString &key);

Q_SIGNALS:
    // Emitted on every assignment, with the key's name.
    void changed(const QString &key);

private:
    static int index(SettingKey key) { return static_cast<int>(key); }
    void assign(SettingKey key, SettingValue newValue);
    void updateValue(SettingKey key,
                     const std::function<SettingValue(const SettingValue &stored)> &change);
    void writeThrough(SettingKey key);
    // The key as the store holds it now; none when it holds nothing readable for it.
    std::optional<SettingValue> storedValue(SettingKey key, const QVariant &stored) const;
    void load();
    void backfillPresetFeeds();

    DefaultsStore &m_defaults;
    std::vector<SettingValue> m_values;
    // Each key as it was last read from or written to the store: what a list merges against.
    std::vector<SettingValue> m_stored;
};
