#pragma once

// A real settings object over a store in memory and a real application state, for the preset
// views; a window to show them in, and finders by object name.

#include "app/AppState.h"
#include "app/ManualTimers.h"
#include "model/AppSettings.h"
#include "platform/DefaultsStore.h"
#include "ui/presets/PresetDetailView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

namespace presetstest {

namespace sk = settingkeys;

struct PresetWorld {
    QTemporaryDir folder;
    MemoryDefaultsStore store;
    AppSettings settings{store};
    AppState state{settings, quietAppEnvironment(folder.path()), {QStringLiteral("tarnwick-copy")}};
    // The panes the editor asked for, in order.
    QList<PresetDetailView::Pane> panesBuilt;

    // Stands in for the settings window's panes: a label naming the tab.
    PresetDetailView::PaneFactory paneFactory()
    {
        return [this](PresetDetailView::Pane pane, QWidget *parent) -> QWidget * {
            panesBuilt.append(pane);
            auto *label = new QLabel(QStringLiteral("Pane: ") +
                                         PresetDetailView::paneTitles().at(pane),
                                     parent);
            label->setObjectName(QStringLiteral("fakePane"));
            label->setAlignment(Qt::AlignCenter);
            return label;
        };
    }

    // A preset made from the live settings after `change` ran.
    SettingsPreset addPreset(const QString &name, const QString &destination)
    {
        SettingsPreset preset = settings.makePreset(name);
        preset.destinationPath = destination;
        QList<SettingsPreset> list = settings.get(sk::presets);
        list.append(preset);
        settings.set(sk::presets, list);
        return preset;
    }

    const SettingsPreset *presetNamed(const QString &name) const
    {
        for (const SettingsPreset &preset : settings.get(sk::presets))
            if (preset.name == name)
                return &preset;
        return nullptr;
    }

    QStringList names() const
    {
        QStringList list;
        for (const SettingsPreset &preset : settings.get(sk::presets))
            list.append(preset.name);
        return list;
    }
};

// A top-level window the view lives in, shown offscreen.
struct Window {
    QWidget window;
    explicit Window(QWidget *content, QSize size = QSize(560, 560))
    {
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(content);
        window.resize(size);
        window.show();
        QApplication::processEvents();
    }
};

template <typename T = QWidget> T *find(const QWidget &root, const QString &name)
{
    return root.findChild<T *>(name);
}

// The preset rows on screen, in order: (name, is default).
inline QList<std::pair<QString, bool>> rows(const QWidget &root)
{
    QList<std::pair<QString, bool>> result;
    for (QWidget *row : root.findChildren<QWidget *>(QStringLiteral("presetRow")))
        if (row->isVisibleTo(&root) || !root.isVisible())
            result.append({row->property("presetName").toString(),
                           row->property("isDefault").toBool()});
    return result;
}

// Lets deferred deletions and queued calls run.
inline void settle()
{
    for (int i = 0; i < 3; ++i) {
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
    }
}

} // namespace presetstest
