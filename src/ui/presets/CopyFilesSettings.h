#pragma once

// The "Copy Files" tab: the defaults every new Copy Files transfer starts from. They are loaded
// from the defaults store when the tab is built and all written back whenever one of them
// changes; merely showing or closing the tab writes nothing.

#include "model/CopyFilesDefaults.h"

#include <QWidget>

class AppSettings;
class DefaultsStore;
class QComboBox;
class QLabel;
class QSpinBox;
class QToolButton;
class Toggle;

class CopyFilesSettings : public QWidget {
    Q_OBJECT

public:
    CopyFilesSettings(AppSettings &settings, QWidget *parent = nullptr);

    // The values as the tab holds them.
    const CopyFilesDefaults &values() const { return m_values; }

    // "~/Pictures" for a path under the home folder, "None" for no path.
    static QString displayPath(const QString &path);

    // The choices of the two pickers, in order: (stored value, text).
    static const QList<std::pair<QString, QString>> &typeChoices();
    static QString verifyChoiceText(VerifyMode mode);

Q_SIGNALS:
    // After every save.
    void saved();

private:
    QWidget *folderRow(const QString &title, QString CopyFilesDefaults::*field,
                       const QString &prompt, const QString &objectName);
    // Changes one value, writes all of them and redraws.
    void change(const std::function<void(CopyFilesDefaults &)> &edit);
    void updateVisibility();

    DefaultsStore &m_defaults;
    CopyFilesDefaults m_values;

    QWidget *m_videoRow = nullptr;
    QWidget *m_concurrentRow = nullptr;
    QList<std::function<void()>> m_redraws;
};
