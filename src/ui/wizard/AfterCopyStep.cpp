/*
 * Builds the wizard's after-copy page and the helpers behind its catalogue section. The page's
 * toggles are bound to settings keys through boundCheckBox. The catalogue section holds a mode
 * picker, a shoot part with the template row, and a master note, and refresh shows or hides these
 * parts. refresh runs once in the constructor, then again when the mode or template setting
 * changes and when the defaults store reports a change to the feature-switch key. That keeps the
 * visible parts and the template row in step with the stored values.
 */
#include "ui/wizard/AfterCopyStep.h"

#include "model/AppSettings.h"
#include "platform/DefaultsStore.h"
#include "ui/kit/ElidedLabel.h"
#include "ui/kit/Symbol.h"
#include "ui/kit/SymbolView.h"
#include "ui/kit/Theme.h"
#include "ui/settings/AfterCopySettings.h"
#include "ui/settings/SettingsRows.h"
#include "ui/wizard/BoundCheckBox.h"
#include "ui/wizard/WizardComponents.h"
#include "ui/wizard/WizardState.h"
#include "ui/wizard/WizardSteps.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace wizard {

namespace sk = settingkeys;

bool lightroomFeatureEnabled(const AppSettings &settings)
{
    // An absent value counts as off, so the section stays hidden until the defaults store holds
    // true for the key.
    return settings.defaults().boolValue(sk::lightroomFeatureEnabled).value_or(false);
}

QString templateCatalogText(const QString &templatePath)
{
    // An empty path means nothing is chosen yet, so the prompt takes the place of a file name.
    // Otherwise only the last path component is shown: "a/b/Template.lrcat" gives
    // "Template.lrcat".
    if (templatePath.isEmpty())
        return QStringLiteral("Choose a blank template catalogue");
    return QFileInfo(templatePath).fileName();
}

bool isTemplateCatalogFile(const QString &path)
{
    // Lower-casing the suffix lets "X.LRCAT" pass too. A name with no dot has an empty suffix and
    // fails.
    return QFileInfo(path).suffix().toLower() == QStringLiteral("lrcat");
}

void chooseTemplateCatalog(WizardContext &context, QWidget *parent)
{
    // Hands the shared settings chooser the wizard's own extension test as its check, along with
    // the settings and the catalogue service from the context.
    AfterCopySettings::chooseTemplateCatalog(parent, context.settings, context.services.lightroom,
                                             isTemplateCatalogFile);
}

namespace {

class AfterCopyPage : public QWidget {
public:
    explicit AfterCopyPage(WizardContext &context) : m_context(context)
    {
        // Toggles and the Lightroom row read at 12.5; the notes set their own 11.
        setFont(theme::systemFont(12.5));
        // The catalogue section is kept in m_lightroom for refresh. The constructor calls refresh
        // last because refresh uses every member that lightroomSection assigns.
        AppSettings &settings = m_context.settings;
        QVBoxLayout *column = pageColumn(this, 14);
        column->addWidget(boundCheckBox(settings, sk::afterCopyOpenFinder,
                                        QStringLiteral("Open the new folder in the file manager"),
                                        this));
        column->addWidget(
            boundCheckBox(settings, sk::afterCopyEject, QStringLiteral("Eject the card"), this));
        column->addWidget(boundCheckBox(settings, sk::afterCopyNotify,
                                        QStringLiteral("Show a notification"), this));
        column->addWidget(divider(this));
        column->addWidget(boundCheckBox(settings, sk::afterCopyDeleteOriginals,
                                        QStringLiteral("Delete originals from the card"), this));
        column->addWidget(smallPrint(QStringLiteral("Only happens after every file is copied and "
                                              "verified. Most photographers leave this off and "
                                              "format in camera."),
                               this));
        // lightroomSection also assigns m_shootPart, m_masterNote, m_status and m_templateName. It
        // must run before refresh, which dereferences all of them.
        m_lightroom = lightroomSection();
        column->addWidget(m_lightroom);

        // Picking a mode or a template updates the visible parts and the status icon straight
        // away.
        settingsui::follow(settings, this,
                           {SettingKey::lightroomMode, SettingKey::lightroomTemplateCatalog},
                           [this] { refresh(); });
        // The feature switch lives in the defaults store rather than among the settings keys
        // followed above, so its changes are caught here. The key test skips refreshes for
        // unrelated keys.
        connect(&settings.defaults(), &DefaultsStore::changed, this, [this](const QString &key) {
            if (key == sk::lightroomFeatureEnabled)
                refresh();
        });
        // Sets the initial visibility and template text. Nothing updates them again until a
        // followed value changes.
        refresh();
    }

private:
    QWidget *lightroomSection()
    {
        auto *section = new QWidget(this);
        section->setObjectName(QStringLiteral("lightroomPart"));
        QVBoxLayout *column = pageColumn(section, 14);
        column->addWidget(divider(section));
        column->addWidget(modeRow(section));

        // Grouping the template row, its note and the auto-open toggle lets refresh show or hide
        // them with one call.
        m_shootPart = new QWidget(section);
        m_shootPart->setObjectName(QStringLiteral("lightroomShootPart"));
        QVBoxLayout *shoot = pageColumn(m_shootPart, 14);
        shoot->addWidget(templateRow(m_shootPart));
        shoot->addWidget(smallPrint(
            QStringLiteral("In Lightroom Classic: File → New Catalog…, name it \"Tarnwick "
                           "Template\", quit Lightroom, then choose the .lrcat here. Each shoot's "
                           "catalogue is built from it — photos already inside the moment the "
                           "copy finishes."),
            m_shootPart));
        shoot->addWidget(boundCheckBox(m_context.settings, sk::lightroomAutoOpen,
                                       QStringLiteral("Open each catalogue in Lightroom "
                                                      "automatically"),
                                       m_shootPart));
        column->addWidget(m_shootPart);

        // Kept as a member because refresh shows it only in master mode.
        m_masterNote = smallPrint(QStringLiteral("Shoots queue for your master catalogue via the "
                                           "Lightroom plug-in — finish setting that up in "
                                           "Settings → After Copy."),
                            section);
        m_masterNote->setObjectName(QStringLiteral("lightroomMasterNote"));
        column->addWidget(m_masterNote);
        return section;
    }

    QWidget *modeRow(QWidget *parent)
    {
        auto *row = new QWidget(parent);
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *label = new QLabel(QStringLiteral("Add to Lightroom"), row);
        layout->addWidget(label, 0, Qt::AlignVCenter);
        layout->addStretch(1);
        // refresh compares the stored mode with "shoot" and "master", the first strings of two of
        // these pairs. With "off", or any other value, both the shoot part and the master note
        // stay hidden.
        QComboBox *picker = settingsui::boundPicker(
            m_context.settings, sk::lightroomMode,
            {{QStringLiteral("off"), QStringLiteral("Do nothing")},
             {QStringLiteral("shoot"), QStringLiteral("New catalogue per shoot")},
             {QStringLiteral("master"), QStringLiteral("Add to master catalogue")}},
            row);
        picker->setAccessibleName(QStringLiteral("Add to Lightroom"));
        // Sizing to the contents with a fixed policy keeps the picker as wide as its longest
        // entry. The stretch before it pushes it to the right edge.
        picker->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        picker->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        // The buddy ties the label to the picker for mnemonic focus.
        label->setBuddy(picker);
        layout->addWidget(picker, 0, Qt::AlignVCenter);
        return row;
    }

    QWidget *templateRow(QWidget *parent)
    {
        auto *row = new QWidget(parent);
        row->setObjectName(QStringLiteral("templateCatalogRow"));
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(8);
        // Starts with no symbol. refresh picks the icon and colour depending on whether a template
        // path is stored.
        m_status = new SymbolView(QString(), 15, theme::orange(), row);
        m_status->setObjectName(QStringLiteral("templateStatus"));
        layout->addWidget(m_status, 0, Qt::AlignVCenter);
        m_templateName = new ElidedLabel(QString(), row);
        m_templateName->setObjectName(QStringLiteral("templateName"));
        // An Ignored horizontal policy lets the row squeeze the label below its text width. With
        // stretch 1, the label takes whatever the icon and button leave.
        m_templateName->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        layout->addWidget(m_templateName, 1, Qt::AlignVCenter);
        auto *choose = new QPushButton(QStringLiteral("Choose…"), row);
        choose->setObjectName(QStringLiteral("chooseTemplateCatalog"));
        choose->setAccessibleName(QStringLiteral("Choose the template catalogue"));
        connect(choose, &QAbstractButton::clicked, this,
                [this] { chooseTemplateCatalog(m_context, this); });
        layout->addWidget(choose, 0, Qt::AlignVCenter);
        return row;
    }

    void refresh()
    {
        const AppSettings &settings = m_context.settings;
        // Only the outer section depends on the switch. The inner parts are still updated below,
        // so they are already correct when the section reappears.
        m_lightroom->setVisible(lightroomFeatureEnabled(settings));
        const QString mode = settings.get(sk::lightroomMode);
        m_shootPart->setVisible(mode == QStringLiteral("shoot"));
        m_masterNote->setVisible(mode == QStringLiteral("master"));
        const QString path = settings.get(sk::lightroomTemplateCatalog);
        // An empty path counts as no template and gets the orange warning symbol. Any non-empty
        // path gets the success check mark.
        if (path.isEmpty())
            m_status->setSymbol(symbol("exclamationmark.circle"), theme::orange());
        else
            m_status->setSymbol(symbol("checkmark.circle.fill"), theme::successColor());
        // The accessible name uses the same empty-path test, so it reports the same state the icon
        // shows.
        m_status->setAccessibleName(path.isEmpty() ? QStringLiteral("No template chosen")
                                                   : QStringLiteral("Template chosen"));
        m_templateName->setFullText(templateCatalogText(path));
    }

    WizardContext &m_context;
    QWidget *m_lightroom = nullptr;
    QWidget *m_shootPart = nullptr;
    QLabel *m_masterNote = nullptr;
    SymbolView *m_status = nullptr;
    ElidedLabel *m_templateName = nullptr;
};

} // namespace

// The page is created without a parent, so whoever receives it must parent it or delete it.
QWidget *makeAfterCopyPage(WizardContext &context)
{
    return new AfterCopyPage(context);
}

} // namespace wizard
