/*
 * Keeps the state of the new-copy-task sheet and turns each control's call into a change of that
 * state followed by settle(), which emits changed() and asks for a folder-name suggestion when the
 * task first becomes startable. Pending source and destination hand-offs from AppState are taken
 * and cleared on open() and whenever AppState reports one. Mirrors, cloud destinations and the
 * date shift are written straight to AppSettings, whose changed signal redraws the sheet through
 * settle(). startTask() looks the chosen preset up again by name, reapplies it if found, builds
 * the task through AppState and hands it the destination, any typed folder name and the source.
 */
#include "ui/newtask/NewTaskState.h"

#include "app/AppState.h"
#include "copy/ShootFolderNaming.h"
#include "model/AppSettings.h"
#include "model/ByteCountFormatter.h"
#include "platform/Keychain.h"
#include "platform/Text.h"
#include "ui/settings/CopyingSettings.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QStorageInfo>

#include <algorithm>

namespace sk = settingkeys;

namespace {

// Folders compare by their cleaned local path, so "/media/CARD/" is "/media/CARD".
QString cleanPath(const QUrl &url)
{
    return QDir::cleanPath(url.toLocalFile());
}

} // namespace

NewTaskState::NewTaskState(AppState &state, AppSettings &settings, QObject *parent)
    : QObject(parent), m_state(state), m_settings(settings)
{
    // The default suggestion builds a naming service on each call from the settings alone; the
    // lambda holds the settings by reference, so AppSettings must outlive this object, and
    // setSuggest replaces it.
    m_suggest = [&settings](const FileCopier::CaptureWindow &window) {
        NamingService::Services services;
        services.settings = &settings;
        return NamingService(services).suggest(window);
    };
    // The sheet shows settings (presets, mirrors, cloud destinations, the date shift) and the
    // task count; each of their changes redraws it.
    connect(&settings, &AppSettings::changed, this, &NewTaskState::settle);
    connect(&state, &AppState::tasksChanged, this, &NewTaskState::settle);
    // A source or destination handed off while the sheet is open is taken at once, not only on the
    // next open().
    connect(&state, &AppState::pendingTaskSourceChanged, this, &NewTaskState::prefill);
    connect(&state, &AppState::pendingTaskDestinationChanged, this, &NewTaskState::prefill);
}

void NewTaskState::open()
{
    // Hand-offs are taken first, then the mounted cards are read once; later mounts do not refresh
    // m_cards. With no presets the chooser never shows, so manual mode is chosen, which also sets
    // the destination to the default one.
    prefill();
    m_cards = m_state.mountedCards();
    if (!hasPresets())
        chooseManual();
    settle();
}

void NewTaskState::prefill()
{
    if (const std::optional<QUrl> source = m_state.pendingTaskSource()) {
        m_sourceURL = *source;
        // The engine's one card test: only the root of a mounted card, never a folder on one.
        m_sourceIsCard = m_state.isCardRoot(*source);
        // Clearing the pending value makes each hand-off apply only once, so a later prefill keeps
        // a source the user has since changed.
        m_state.setPendingTaskSource(std::nullopt);
    }
    if (const std::optional<QUrl> destination = m_state.pendingTaskDestination()) {
        m_destinationURL = *destination;
        m_state.setPendingTaskDestination(std::nullopt);
    }
    settle();
}

bool NewTaskState::hasPresets() const
{
    return !m_settings.get(sk::presets).isEmpty();
}

std::optional<QUrl> NewTaskState::folderURL(const QString &path)
{
    // An empty stored path means no folder, so the destination stays unset and the destination
    // step keeps asking for one.
    if (path.isEmpty())
        return std::nullopt;
    return QUrl::fromLocalFile(path);
}

std::optional<QUrl> NewTaskState::defaultDestination() const
{
    return folderURL(m_settings.get(sk::destinationPath));
}

void NewTaskState::chooseManual()
{
    m_mode = TaskMode::manual();
    // Manual mode starts from the default destination each time, replacing any earlier one; it is
    // unset when that setting is empty.
    m_destinationURL = defaultDestination();
    settle();
}

void NewTaskState::choosePreset(const SettingsPreset &preset)
{
    m_mode = TaskMode::preset(preset.name);
    // The preset's values go into the live settings at once, and startTask applies it again. An
    // empty destination path leaves the destination unset, so showsDestinationStep asks for one.
    m_settings.apply(preset);
    m_destinationURL = folderURL(preset.destinationPath);
    settle();
}

void NewTaskState::resetMode()
{
    // Mode, source and destination are cleared, but the folder name is kept; canStart turns false,
    // so settle lets the suggestion run again when the task next becomes startable.
    m_mode.reset();
    m_sourceURL.reset();
    m_destinationURL.reset();
    settle();
}

void NewTaskState::selectCard(const QUrl &card)
{
    m_sourceURL = card;
    m_sourceIsCard = true;
    settle();
}

void NewTaskState::chooseFolder(const QUrl &folder)
{
    m_sourceURL = folder;
    m_sourceIsCard = m_state.isCardRoot(folder);
    settle();
}

bool NewTaskState::isSelectedCard(const QUrl &card) const
{
    // Both sides are cleaned, so "/media/CARD/" matches "/media/CARD"; a chosen folder that is not
    // a card root never marks a card as selected.
    return m_sourceIsCard && m_sourceURL && cleanPath(*m_sourceURL) == cleanPath(card);
}

void NewTaskState::chooseDestination(const QUrl &folder)
{
    m_destinationURL = folder;
    m_settings.rememberDestination(folder.toLocalFile());
    settle();
}

void NewTaskState::addMirror(const QString &path)
{
    // The settings' own rule: no folder of the copy twice, the main destination included.
    CopyingSettings::addMirror(m_settings, path);
}

void NewTaskState::removeMirror(const QString &path)
{
    // Each list is saved only when something was removed, so removing an unknown path emits no
    // settings change; removeAll drops every duplicate entry.
    MirrorKinds kinds = m_settings.get(sk::mirrorKinds);
    if (kinds.remove(path) > 0)
        m_settings.set(sk::mirrorKinds, kinds);
    QStringList mirrors = m_settings.get(sk::extraDestinations);
    if (mirrors.removeAll(path) > 0)
        m_settings.set(sk::extraDestinations, mirrors);
}

void NewTaskState::removeCloudDestination(const QUuid &id)
{
    // A missing keyring item is no reason to keep the destination.
    setKeychainString(std::nullopt, cloudSecretAccount(id));
    QList<CloudDestination> destinations = m_settings.get(sk::cloudDestinations);
    // Every entry with this id is dropped, and the list is saved even when none matched.
    destinations.removeIf([&id](const CloudDestination &listed) { return listed.id == id; });
    m_settings.set(sk::cloudDestinations, destinations);
}

void NewTaskState::toggleCloudForm()
{
    m_showCloudForm = !m_showCloudForm;
    settle();
}

void NewTaskState::closeCloudForm()
{
    m_showCloudForm = false;
    settle();
}

void NewTaskState::setFolderName(const QString &name)
{
    // Equal text returns early, so repeating the same name emits nothing.
    if (m_folderName == name)
        return;
    m_folderName = name;
    settle();
}

void NewTaskState::toggleAdvanced()
{
    m_showAdvanced = !m_showAdvanced;
    settle();
}

void NewTaskState::setTimeShiftDays(int days)
{
    // Values outside the range are clamped, e.g. 400 days becomes 365; no settle here, since the
    // settings' changed signal redraws the sheet.
    m_settings.set(sk::timeShiftDays, std::clamp(days, -365, 365));
}

void NewTaskState::setTimeShiftHours(int hours)
{
    m_settings.set(sk::timeShiftHours, std::clamp(hours, -23, 23));
}

void NewTaskState::setTimeShiftMinutes(int minutes)
{
    m_settings.set(sk::timeShiftMinutes, std::clamp(minutes, -59, 59));
}

void NewTaskState::resetDateShift()
{
    // Each field is set on its own, so the sheet may redraw once per field.
    m_settings.set(sk::timeShiftDays, 0);
    m_settings.set(sk::timeShiftHours, 0);
    m_settings.set(sk::timeShiftMinutes, 0);
}

bool NewTaskState::showsDestinationStep() const
{
    // No mode, no destination step; manual mode always shows it; a preset shows it only while no
    // destination is set, so a preset with a stored path skips it.
    if (!m_mode)
        return false;
    if (m_mode->kind == TaskMode::Kind::manual)
        return true;
    return !m_destinationURL;
}

bool NewTaskState::canStart() const
{
    return m_mode && m_sourceURL && m_destinationURL;
}

int NewTaskState::folderStepNumber() const
{
    // With presets and a destination step shown, the name is step 3 + 1 = 4; without presets and
    // with the destination step hidden, it is step 2.
    return (hasPresets() ? 3 : 2) + (showsDestinationStep() ? 1 : 0);
}

bool NewTaskState::atTaskLimit() const
{
    // Counts every task AppState holds, finished or not.
    return m_state.tasks().size() >= AppState::maxTasks;
}

QString NewTaskState::taskLimitText()
{
    return QStringLiteral("Maximum of %1 tasks").arg(AppState::maxTasks);
}

QString NewTaskState::startHelp() const
{
    return atTaskLimit() ? taskLimitText() : startHelpText();
}

NewTaskState::StartOutcome NewTaskState::startTask()
{
    // Neither check changes anything, so a refused start leaves the sheet as it was.
    if (!m_sourceURL || !m_destinationURL)
        return StartOutcome::notReady;
    // Checked before the preset is applied, so a refused start changes nothing.
    if (atTaskLimit())
        return StartOutcome::taskLimit;

    std::optional<SettingsPreset> preset;
    if (m_mode && m_mode->kind == TaskMode::Kind::preset)
        for (const SettingsPreset &listed : m_settings.get(sk::presets))
            if (listed.name == m_mode->presetName) {
                preset = listed;
                break;
            }
    // A name counts as typed only when, trimmed, it is non-empty and differs from the last
    // suggestion; otherwise no folder name is set on the task.
    const QString trimmed = text::trimWhitespace(m_folderName);
    const bool typed = !trimmed.isEmpty() && trimmed != m_prefillName;
    // A preset deleted since it was chosen is not found, and the current settings are used as they
    // stand.
    if (preset)
        m_settings.apply(*preset);

    // A null task is reported as the limit, the one refusal this method passes on from makeTask.
    CopyTaskController *task = m_state.makeTask(std::nullopt, m_sourceIsCard);
    if (!task)
        return StartOutcome::taskLimit;
    task->setDestinationBase(*m_destinationURL);
    if (typed) {
        task->setFolderName(trimmed);
        task->manualFolderName = true;
    }
    task->setSource(*m_sourceURL, m_sourceIsCard);
    m_state.startWhenReady(task);
    return StartOutcome::started;
}

QString NewTaskState::presetSummary(const SettingsPreset &preset) const
{
    QStringList parts;
    if (!preset.destinationPath.isEmpty())
        parts << QStringLiteral("→ ") + QFileInfo(preset.destinationPath).fileName();
    if (!preset.extraDestinations.isEmpty())
        parts << QStringLiteral("%1 mirror(s)").arg(preset.extraDestinations.size());
    // The cloud count is read from the current settings, not from the preset.
    const qsizetype clouds = m_settings.get(sk::cloudDestinations).size();
    if (clouds > 0)
        parts << QStringLiteral("%1 cloud").arg(clouds);
    return parts.isEmpty() ? QStringLiteral("Saved settings") : parts.join(QStringLiteral(" · "));
}

QString NewTaskState::cardSpaceText(const QUrl &card)
{
    const QStorageInfo storage(card.toLocalFile());
    if (!storage.isValid() || !storage.isReady())
        return cardSpaceText(std::nullopt, std::nullopt);
    const qint64 total = storage.bytesTotal();
    const qint64 available = storage.bytesAvailable();
    // A zero or negative total and a negative free count become nullopt, which the overload below
    // treats as unknown.
    return cardSpaceText(total > 0 ? std::optional(total) : std::nullopt,
                         available >= 0 ? std::optional(available) : std::nullopt);
}

QString NewTaskState::cardSpaceText(std::optional<qint64> total, std::optional<qint64> available)
{
    if (!total || *total <= 0)
        return QStringLiteral("Memory card");
    // A missing free count counts the whole card as used; with total 64 000 and available 16 000,
    // used is 48 000, shown as "<48 000> of <64 000> used".
    const qint64 used = *total - available.value_or(0);
    return ByteCountFormatter::format(used) + QStringLiteral(" of ") +
           ByteCountFormatter::format(*total) + QStringLiteral(" used");
}

QString NewTaskState::datedDefaultName(const QDateTime &now, const std::optional<QUrl> &source)
{
    const QString tail = source ? displayName(*source) : QStringLiteral("Copy");
    return shootfolder::dateText(now) + QLatin1Char(' ') + tail;
}

QString NewTaskState::displayName(const QUrl &folder)
{
    const QString clean = cleanPath(folder);
    const QString name = QFileInfo(clean).fileName();
    // For "/" the file name is empty, so the cleaned path itself is shown.
    return name.isEmpty() ? clean : name;
}

QString NewTaskState::signedNumber(qint64 value)
{
    // Zero and positives get a plus sign: 0 gives "+0", 5 gives "+5", -3 gives "-3".
    return value >= 0 ? QStringLiteral("+%1").arg(value) : QString::number(value);
}

void NewTaskState::suggestFolderName()
{
    // A name the user typed (non-empty and not the last suggestion) is never replaced.
    if (!m_folderName.isEmpty() && m_folderName != m_prefillName)
        return;
    // Only one request runs at a time; later calls during it return.
    if (m_suggesting)
        return;
    m_suggesting = true;
    // Emitted so the sheet can show that a suggestion is running before the future resolves.
    Q_EMIT changed();
    const QDateTime now = m_state.now();
    // The suggestion looks at captures from the past hour up to now.
    const FileCopier::CaptureWindow window{now.addSecs(-3600), now};
    // The QPointer skips the result if this object is destroyed before the future finishes.
    QPointer<NewTaskState> self(this);
    m_suggest(window).then(this, [self](const std::optional<NamingService::Suggestion> &found) {
        if (self)
            self->applySuggestion(found);
    });
}

void NewTaskState::applySuggestion(const std::optional<NamingService::Suggestion> &suggestion)
{
    const QDateTime now = m_state.now();
    QString name;
    if (!suggestion) {
        // Without a suggestion the name is the date, a space and the source folder's name, e.g.
        // "<date> CARD".
        name = datedDefaultName(now, m_sourceURL);
    } else {
        const QMap<QString, QString> extras =
            shootfolder::detailValues(m_settings.get(sk::namingFields), suggestion->extras);
        name = NamingService::formatFolderName(m_settings.get(sk::folderNameTemplate),
                                               suggestion->name, now, suggestion->type, extras,
                                               NameExclusions::fromDefaults(m_settings.defaults()));
    }
    // The suggestion is recorded as the prefill, so startTask and suggestFolderName can tell it
    // from a typed name.
    m_prefillName = name;
    m_folderName = name;
    m_suggesting = false;
    settle();
}

void NewTaskState::settle()
{
    // The name step shows once the task can start; the suggestion runs only on the change from
    // hidden to shown, not on every redraw.
    const bool nameStepShown = canStart();
    const bool cameIntoView = nameStepShown && !m_nameStepShown;
    m_nameStepShown = nameStepShown;
    Q_EMIT changed();
    if (cameIntoView)
        suggestFolderName();
}
