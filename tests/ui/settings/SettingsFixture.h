#pragma once

// A real settings file in the test's own folder, and a record of the keys each action writes.

#include "model/AppSettings.h"
#include "platform/DefaultsStore.h"

#include <QAbstractButton>
#include <QFile>
#include <QLineEdit>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <functional>
#include <memory>

namespace settingstest {

class SettingsFile {
public:
    SettingsFile()
        : store(std::make_unique<JsonDefaultsStore>(folder.filePath(QStringLiteral("defaults.json")))),
          settings(std::make_unique<AppSettings>(*store))
    {
        QObject::connect(store.get(), &DefaultsStore::changed,
                         [this](const QString &key) { m_written.insert(key); });
    }

    // The keys the action writes to the file (also a value written unchanged), sorted.
    QStringList keysWrittenBy(const std::function<void()> &action)
    {
        m_written.clear();
        action();
        QStringList keys(m_written.begin(), m_written.end());
        keys.sort();
        return keys;
    }

    // The document on disk, read afresh.
    QMap<QString, QVariant> onDisk() const
    {
        QFile file(store->filePath());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        bool complete = false;
        return JsonDefaultsStore::decodeDocument(file.readAll(), &complete);
    }

    QTemporaryDir folder;
    std::unique_ptr<JsonDefaultsStore> store;
    std::unique_ptr<AppSettings> settings;

private:
    QSet<QString> m_written;
};

template <typename T> T *child(const QWidget &parent, const QString &name)
{
    return parent.findChild<T *>(name);
}

// Types into a field as a user does (each keystroke is an edit).
inline void typeInto(QLineEdit *field, const QString &text)
{
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Delete);
    QTest::keyClicks(field, text);
}

inline QStringList sorted(QStringList keys)
{
    keys.sort();
    return keys;
}

} // namespace settingstest
