/*
 * Works out which file extensions are copied and which kinds of file (RAW, JPG, video) each
 * destination takes, and builds the wizard page that edits both. Changes to extension lists are
 * free functions that return a new list; the page writes that list to allowedExtensions. The
 * kind-chip functions do the same for a destination's kinds list, which goes to primaryKinds, a
 * mirror's entry in mirrorKinds, or a cloud destination's own kinds. The page never sets a
 * button's state from a click. It follows the settings keys and redraws from what is stored. The
 * extension field and WizardState.newExtension are kept in step in both directions.
 */
#include "ui/wizard/FileTypesStep.h"

#include "model/AppSettings.h"
#include "model/CopySettingsSnapshotBuilder.h"
#include "model/FileKinds.h"
#include "platform/Text.h"
#include "ui/kit/AccentButtonStyle.h"
#include "ui/kit/Accessibility.h"
#include "ui/kit/ElidedLabel.h"
#include "ui/kit/GlassCard.h"
#include "ui/kit/ObviousFieldChrome.h"
#include "ui/kit/ObviousTextFieldStyle.h"
#include "ui/kit/Symbol.h"
#include "ui/kit/SymbolView.h"
#include "ui/kit/Theme.h"
#include "ui/settings/CopyingSettings.h"
#include "ui/settings/FileTypeSettings.h"
#include "ui/settings/SettingsRows.h"
#include "ui/wizard/WizardComponents.h"
#include "ui/wizard/WizardState.h"
#include "ui/wizard/WizardSteps.h"

#include <QAbstractButton>
#include <QAbstractTextDocumentLayout>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QSet>
#include <QTextBlock>
#include <QTextCursor>
#include <QtMath>
#include <QDir>
#include <QTextDocument>
#include <QVBoxLayout>

#include <memory>

namespace sk = settingkeys;

namespace wizard {

const QStringList &allStillTypes()
{
    // Taken once, on first use, from the default allowedExtensions value. std::get throws if that
    // default is not a QStringList.
    static const QStringList list =
        std::get<QStringList>(AppSettings::defaultValue(SettingKey::allowedExtensions));
    return list;
}

const QStringList &jpegTypes()
{
    // Every spelling of a JPEG extension that the presets treat as JPG.
    static const QStringList list{QStringLiteral("jpg"), QStringLiteral("jpeg"),
                                  QStringLiteral("jpe")};
    return list;
}

const QStringList &rawTypes()
{
    // Computed once from the two lists above: every default extension that is not a JPEG spelling,
    // in the default list's order.
    static const QStringList list = [] {
        QStringList raw;
        for (const QString &extension : allStillTypes())
            if (!jpegTypes().contains(extension))
                raw.append(extension);
        return raw;
    }();
    return list;
}

const QStringList &videoTypes()
{
    return defaultVideoExtensionList();
}

namespace {

// Order and duplicates are lost, so the comparisons below ignore both.
QSet<QString> setOf(const QStringList &list)
{
    return QSet<QString>(list.begin(), list.end());
}

const QStringList &baseList(TypePreset preset)
{
    switch (preset) {
    case TypePreset::rawAndJpg:
        return allStillTypes();
    case TypePreset::rawOnly:
        return rawTypes();
    case TypePreset::jpgOnly:
        // jpgOnly falls out of the switch to the jpegTypes return, which also serves any value
        // outside the enum.
        break;
    }
    return jpegTypes();
}

} // namespace

std::optional<TypePreset> currentTypePreset(const QStringList &extensions)
{
    // Video extensions are removed before comparing, so the video toggle never changes which
    // preset matches. Any extension outside a preset's list, such as a typed-in one, means no
    // preset matches and no preset button is prominent.
    const QSet<QString> still = setOf(extensions) - setOf(videoTypes());
    for (TypePreset preset : {TypePreset::rawAndJpg, TypePreset::rawOnly, TypePreset::jpgOnly})
        if (still == setOf(baseList(preset)))
            return preset;
    return std::nullopt;
}

// A single video extension in the list is enough to count as video included.
bool videoIncluded(const QStringList &extensions)
{
    for (const QString &extension : videoTypes())
        if (extensions.contains(extension))
            return true;
    return false;
}

QStringList applyingTypePreset(const QStringList &extensions, TypePreset preset)
{
    // The still extensions are replaced wholesale, so extensions added by hand are dropped. Video
    // comes back as the full video list if any video extension was present.
    QStringList list = baseList(preset);
    if (videoIncluded(extensions))
        list += videoTypes();
    return list;
}

QStringList togglingVideoTypes(const QStringList &extensions)
{
    QStringList list = extensions;
    // Toggling is all-or-nothing. If any video extension is present, every video extension is
    // removed. Otherwise each missing one is appended after the existing entries, whose order is
    // kept.
    if (videoIncluded(extensions)) {
        list.removeIf([](const QString &extension) { return videoTypes().contains(extension); });
    } else {
        for (const QString &extension : videoTypes())
            if (!list.contains(extension))
                list.append(extension);
    }
    return list;
}

bool addExtension(WizardContext &context)
{
    // When the typed text is rejected, false is returned and the field keeps its text so the user
    // can correct it.
    if (!FileTypeSettings::addTypedExtension(context.settings, context.state.newExtension))
        return false;
    // Clearing and notifying makes refreshEntry empty the field and disable the Add button.
    context.state.newExtension.clear();
    context.state.notify();
    return true;
}

namespace {

// The kinds a list stands for: itself, or all three when empty.
QStringList effectiveKinds(const QStringList &kinds)
{
    // An empty list stands for every kind; otherwise duplicates are dropped and first-seen order
    // is kept. For example, {raw, raw, video} becomes {raw, video}, and {} becomes {raw, jpg,
    // video}.
    if (kinds.isEmpty())
        return {filekinds::raw, filekinds::jpg, filekinds::video};
    QStringList unique;
    for (const QString &kind : kinds)
        if (!unique.contains(kind))
            unique.append(kind);
    return unique;
}

QSet<QString> stillKinds(const QStringList &kinds)
{
    // Only the still kinds of the effective list. An empty list therefore gives {raw, jpg}.
    return setOf(effectiveKinds(kinds)) & QSet<QString>{filekinds::raw, filekinds::jpg};
}

bool takesVideo(const QStringList &kinds)
{
    return effectiveKinds(kinds).contains(filekinds::video);
}

} // namespace

QString kindChipTitle(KindChip chip, const QStringList &kinds)
{
    switch (chip) {
    case KindChip::rawAndJpg:
        return QStringLiteral("RAW + JPG");
    case KindChip::rawOnly:
        return QStringLiteral("RAW only");
    case KindChip::jpgOnly:
        return QStringLiteral("JPG only");
    case KindChip::video:
        break;
    }
    // Only the video chip's title depends on the stored kinds; the three still chips have fixed
    // titles.
    return takesVideo(kinds) ? QStringLiteral("✓ Video") : QStringLiteral("+ Video");
}

bool kindChipOn(KindChip chip, const QStringList &kinds)
{
    switch (chip) {
    case KindChip::rawAndJpg:
        // Each still chip is on only when the still kinds are exactly its set. For example, {}
        // gives {raw, jpg}, so the RAW + JPG chip and the video chip are both on.
        return stillKinds(kinds) == QSet<QString>{filekinds::raw, filekinds::jpg};
    case KindChip::rawOnly:
        return stillKinds(kinds) == QSet<QString>{filekinds::raw};
    case KindChip::jpgOnly:
        return stillKinds(kinds) == QSet<QString>{filekinds::jpg};
    case KindChip::video:
        break;
    }
    return takesVideo(kinds);
}

QStringList pressingKindChip(KindChip chip, const QStringList &kinds)
{
    QStringList list;
    switch (chip) {
    case KindChip::rawAndJpg:
        list = {filekinds::raw, filekinds::jpg};
        break;
    case KindChip::rawOnly:
        list = {filekinds::raw};
        break;
    case KindChip::jpgOnly:
        list = {filekinds::jpg};
        break;
    case KindChip::video:
        // The video chip toggles video on the effective list and returns early, so the append
        // below never adds video a second time. For example, pressing it with {} gives {raw, jpg}.
        list = effectiveKinds(kinds);
        if (takesVideo(kinds))
            list.removeAll(filekinds::video);
        else
            list.append(filekinds::video);
        return list;
    }
    // A still chip replaces the still kinds but keeps video if it was taken. For example, pressing
    // RAW only with {} gives {raw, video}.
    if (takesVideo(kinds))
        list.append(filekinds::video);
    return list;
}

QStringList mirrorKinds(const AppSettings &settings, const QString &path)
{
    // The lookup uses the path exactly as stored. A path with no entry gives an empty list, which
    // the chips read as every kind.
    return settings.get(sk::mirrorKinds).value(path);
}

QStringList cloudKinds(const AppSettings &settings, const QUuid &id)
{
    for (const CloudDestination &destination : settings.get(sk::cloudDestinations))
        if (destination.id == id)
            return destination.kinds;
    // An unknown id gives an empty list, which the chips read as every kind.
    return {};
}

void setCloudKinds(AppSettings &settings, const QUuid &id, const QStringList &kinds)
{
    // Only the first destination with the id is changed. An unknown id writes nothing, so a chip
    // on a bucket removed meanwhile is a no-op.
    QList<CloudDestination> list = settings.get(sk::cloudDestinations);
    for (CloudDestination &destination : list) {
        if (destination.id == id) {
            destination.kinds = kinds;
            settings.set(sk::cloudDestinations, list);
            return;
        }
    }
}

QString extensionListText(const QStringList &extensions)
{
    QStringList dotted;
    for (const QString &extension : extensions)
        dotted.append(u'.' + extension);
    // Joined with two spaces, for example ".jpg  .jpeg", for the monospaced list on the page.
    return dotted.join(QStringLiteral("  "));
}

namespace {

// One kind chip: a capsule, accent-filled with white text when on, a faint wash when off. Its
// name says whose kind it is ("Shoots: RAW only"): every destination has the same four chips.
class KindChipButton : public QAbstractButton {
public:
    KindChipButton(const QString &title, const QString &destination, bool on, QWidget *parent)
        : QAbstractButton(parent)
    {
        setText(title);
        // Checkable so it reads as checked or unchecked to a screen reader; the checked state
        // always comes from the stored kinds passed in as `on`.
        setCheckable(true);
        setChecked(on);
        setFont(theme::systemFont(10.5, QFont::DemiBold));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setAccessibleName(destination + QStringLiteral(": ") + title);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        a11y::setRole(this, QAccessible::CheckBox);
    }

    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        // Sized to the text plus padding. For example, text 50 wide in a font 14 high gives 70 ×
        // 24. The fixed size policy holds the chip to that size.
        return {metrics.horizontalAdvance(text()) + 2 * padding,
                metrics.height() + 2 * verticalPadding};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    // A press asks for the new list; the chip shows the stored value once the page redraws.
    void nextCheckState() override {}

    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (isDown())
            painter.setOpacity(0.7);
        // Inset by half a pixel so the antialiased capsule edge is not clipped at the widget's
        // border.
        const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const QPainterPath shape = theme::capsule(bounds);
        painter.fillPath(shape, isChecked() ? theme::accentColor()
                                            : theme::withOpacity(theme::primaryLabel(), 0.07));
        if (theme::showsFocusRing(this))
            theme::paintFocusRing(painter, theme::capsule(QRectF(rect())));
        painter.setFont(font());
        painter.setPen(isChecked() ? QColor(Qt::white) : theme::primaryLabel());
        painter.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    static constexpr int padding = 10;
    static constexpr int verticalPadding = 5;
};

// Plain text that wraps, with 4 of extra space between its lines.
class SpacedText : public QWidget {
public:
    SpacedText(const QFont &font, const QColor &colour, QWidget *parent)
        : QWidget(parent), m_colour(colour)
    {
        setFont(font);
        // No document margin, so the measured height is the text alone.
        m_document.setDefaultFont(font);
        m_document.setDocumentMargin(0);
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    void setText(const QString &text)
    {
        m_text = text;
        m_document.setPlainText(text);
        QTextBlockFormat format;
        // Set after setPlainText, which replaces the blocks. Selecting the whole document applies
        // the 4 of extra line distance to every paragraph, not just the first.
        format.setLineHeight(4, QTextBlockFormat::LineDistanceHeight);
        QTextCursor cursor(&m_document);
        cursor.select(QTextCursor::Document);
        cursor.mergeBlockFormat(format);
        setAccessibleName(text);
        updateGeometry();
        update();
    }
    QString text() const { return m_text; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        if (m_text.isEmpty())
            return 0;
        // When the painted document is already laid out at this width, its height is reused.
        // Otherwise a clone is measured, because this const method must not change the layout that
        // paintEvent draws.
        if (qFuzzyCompare(m_document.textWidth(), qreal(width)))
            return qCeil(m_document.size().height());
        const std::unique_ptr<QTextDocument> copy(m_document.clone());
        // The clone gets the same font and zero margin as the document, so it measures what will
        // be painted.
        copy->setDefaultFont(font());
        copy->setDocumentMargin(0);
        copy->setTextWidth(width);
        return qCeil(copy->size().height());
    }
    // The hint is the height at 400 wide; layouts that honour height-for-width ask again at the
    // real width.
    QSize sizeHint() const override { return {400, heightForWidth(400)}; }
    QSize minimumSizeHint() const override { return {80, 0}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // The document is laid out at the widget's current width only when painting, and only when
        // that width has changed.
        if (!qFuzzyCompare(m_document.textWidth(), qreal(width())))
            m_document.setTextWidth(width()); // a new width lays the text out again
        QAbstractTextDocumentLayout::PaintContext context;
        context.palette.setColor(QPalette::Text, m_colour);
        m_document.documentLayout()->draw(&painter, context);
    }

private:
    QColor m_colour;
    QString m_text;
    QTextDocument m_document;
};

struct TypeButton {
    // The entry's button is a preset button when `preset` is set; otherwise it is the video
    // toggle.
    std::optional<TypePreset> preset; // none: the video button
    AccentButtonStyle *button;
};

class FileTypesPage : public QWidget {
public:
    explicit FileTypesPage(WizardContext &context) : m_context(context)
    {
        setObjectName(QStringLiteral("fileTypesPage"));
        QVBoxLayout *column = pageColumn(this, 16);
        // A top-aligned page column is held to its size hint, which squeezes wrapped texts at
        // narrow widths; the shell's holder already keeps the page at the top.
        column->setAlignment(Qt::Alignment());
        column->addWidget(wrappedText(
            QStringLiteral("What should be copied off each card? You can fine-tune the exact "
                           "list any time in Settings → Files."),
            13, true, this));
        column->addWidget(presetRow());
        column->addWidget(whereSection());
        column->addWidget(typesSection());
        column->addWidget(entryRow());

        settingsui::follow(m_context.settings, this, {SettingKey::allowedExtensions},
                           [this] { refreshTypes(); });
        settingsui::follow(m_context.settings, this,
                           {SettingKey::destinationPath, SettingKey::extraDestinations,
                            SettingKey::cloudDestinations, SettingKey::primaryKinds,
                            SettingKey::mirrorKinds},
                           [this] { rebuildDestinations(); });
        connect(&m_context.state, &WizardState::changed, this, [this] { refreshEntry(); });
        refreshTypes();
        rebuildDestinations();
        refreshEntry();
    }

private:
    QWidget *presetRow()
    {
        auto *row = new QWidget(this);
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(8);
        const std::pair<TypePreset, const char *> presets[] = {
            {TypePreset::rawAndJpg, "RAW + JPG"},
            {TypePreset::rawOnly, "RAW only"},
            {TypePreset::jpgOnly, "JPG only"}};
        // Object names are matched to the presets by position, so the two arrays must keep the
        // same order.
        const char *names[] = {"preset.rawAndJpg", "preset.rawOnly", "preset.jpgOnly"};
        int index = 0;
        for (const auto &[preset, title] : presets) {
            auto *button = new AccentButtonStyle(QString::fromUtf8(title), false, row);
            button->setObjectName(QString::fromLatin1(names[index++]));
            // The prominent one is the chosen type set.
            a11y::setRole(button, QAccessible::RadioButton, "prominent");
            // A structured binding cannot be captured by a lambda before C++20, so the preset is
            // copied into a plain variable.
            const TypePreset chosen = preset;
            connect(button, &QAbstractButton::clicked, this, [this, chosen] {
                // The new list is computed from the stored list at click time; the follow hook on
                // allowedExtensions then moves the prominence through refreshTypes.
                m_context.settings.set(
                    sk::allowedExtensions,
                    applyingTypePreset(m_context.settings.get(sk::allowedExtensions), chosen));
            });
            layout->addWidget(button);
            m_typeButtons.append({preset, button});
        }
        // Starts without text; refreshTypes gives it "✓ Video" or "+ Video" from the stored list.
        auto *video = new AccentButtonStyle(QString(), false, row);
        video->setObjectName(QStringLiteral("videoTypes"));
        a11y::setRole(video, QAccessible::CheckBox, "prominent");
        connect(video, &QAbstractButton::clicked, this, [this] {
            m_context.settings.set(sk::allowedExtensions,
                                   togglingVideoTypes(m_context.settings.get(sk::allowedExtensions)));
        });
        layout->addWidget(video);
        m_typeButtons.append({std::nullopt, video});
        layout->addStretch(1);
        return row;
    }

    QWidget *whereSection()
    {
        QVBoxLayout *column = nullptr;
        m_whereCard = sectionCard(QStringLiteral("What goes where"), &column, this);
        m_whereCard->setObjectName(QStringLiteral("whatGoesWhere"));
        m_whereBlocks = new QVBoxLayout;
        m_whereBlocks->setSpacing(12);
        column->addLayout(m_whereBlocks);
        return m_whereCard;
    }

    QWidget *typesSection()
    {
        QVBoxLayout *column = nullptr;
        QWidget *card = sectionCard(QString(), &column, this);
        card->setObjectName(QStringLiteral("selectedTypes"));
        // The card was made with an empty title. This relies on its first column item being the
        // caption QLabel, which refreshTypes fills with the type count.
        m_typesCaption = static_cast<QLabel *>(column->itemAt(0)->widget());
        m_typesCaption->setObjectName(QStringLiteral("selectedTypesCaption"));
        m_typesText = new SpacedText(
            theme::systemFont(11, QFont::Normal, theme::FontDesign::Monospaced),
            theme::secondaryLabel(), card);
        m_typesText->setObjectName(QStringLiteral("selectedTypesText"));
        column->addWidget(m_typesText);
        return card;
    }

    QWidget *entryRow()
    {
        auto *row = new QWidget(this);
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        m_field = new QLineEdit;
        m_field->setObjectName(QStringLiteral("newExtension"));
        m_field->setPlaceholderText(QStringLiteral("Add another extension (e.g. heif)"));
        m_field->setAccessibleName(QStringLiteral("Add another extension (e.g. heif)"));
        m_field->setText(m_context.state.newExtension);
        QWidget *chrome = ObviousTextFieldStyle::apply(m_field, row);
        chrome->setFixedWidth(240);
        layout->addWidget(chrome);
        m_add = new AccentButtonStyle(QStringLiteral("Add"), false, row);
        m_add->setObjectName(QStringLiteral("addExtension"));
        layout->addWidget(m_add);
        layout->addStretch(1);
        // The equality check stops the loop when refreshEntry pushes state into the field: setText
        // fires textChanged again, and that second call returns without notifying.
        connect(m_field, &QLineEdit::textChanged, this, [this](const QString &text) {
            if (m_context.state.newExtension == text)
                return;
            m_context.state.newExtension = text;
            m_context.state.notify();
        });
        // Return and Add do the same thing. Return is not gated by the Add button's enabled state;
        // addTypedExtension decides what is accepted.
        connect(m_field, &QLineEdit::returnPressed, this, [this] { addExtension(m_context); });
        connect(m_add, &QAbstractButton::clicked, this, [this] { addExtension(m_context); });
        return row;
    }

    void refreshTypes()
    {
        const QStringList extensions = m_context.settings.get(sk::allowedExtensions);
        const std::optional<TypePreset> current = currentTypePreset(extensions);
        const bool video = videoIncluded(extensions);
        for (const TypeButton &entry : std::as_const(m_typeButtons)) {
            if (entry.preset) {
                // A preset button is prominent only when its preset equals the one that matches;
                // with no match, none of them is.
                entry.button->setProminent(current == entry.preset);
            } else {
                entry.button->setText(video ? QStringLiteral("✓ Video") : QStringLiteral("+ Video"));
                entry.button->setProminent(video);
                // The video label switches between two texts of different widths, so the layout is
                // asked to re-measure the button.
                entry.button->updateGeometry();
            }
        }
        // The count includes video extensions and any added by hand, for example "12 TYPES
        // SELECTED"; the C locale keeps the upper-casing the same in every locale.
        m_typesCaption->setText(
            QLocale::c().toUpper(QString::number(extensions.size()) + QStringLiteral(" types selected")));
        m_typesText->setText(extensionListText(extensions));
    }

    void refreshEntry()
    {
        if (m_field->text() != m_context.state.newExtension)
            m_field->setText(m_context.state.newExtension);
        // Add is enabled only when the typed text has something other than whitespace.
        m_add->setEnabled(!text::trimWhitespace(m_context.state.newExtension).isEmpty());
    }

    using Read = std::function<QStringList()>;
    using Write = std::function<void(const QStringList &)>;

    QWidget *destinationBlock(const QString &symbolName, const QString &name, const Read &read,
                              const Write &write)
    {
        auto *block = new QWidget(m_whereCard);
        block->setObjectName(QStringLiteral("destinationBlock"));
        auto *column = new QVBoxLayout(block);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(6);
        auto *header = new QHBoxLayout;
        header->setSpacing(6);
        header->addWidget(new SymbolView(symbolName, 12, theme::accentColor(), block));
        auto *title = new ElidedLabel(name, block);
        title->setObjectName(QStringLiteral("destinationName"));
        title->setFont(theme::systemFont(12, QFont::DemiBold));
        header->addWidget(title, 1);
        column->addLayout(header);
        auto *chips = new QHBoxLayout;
        chips->setSpacing(6);
        // The stored kinds are read once here, to title and mark the chips. A click calls `read`
        // again, so it works from the value stored at that moment.
        const QStringList kinds = read();
        for (KindChip chip :
             {KindChip::rawAndJpg, KindChip::rawOnly, KindChip::jpgOnly, KindChip::video}) {
            auto *button = new KindChipButton(kindChipTitle(chip, kinds), name,
                                              kindChipOn(chip, kinds), block);
            button->setObjectName(QStringLiteral("kindChip"));
            connect(button, &QAbstractButton::clicked, this,
                    [read, write, chip] { write(pressingKindChip(chip, read())); });
            chips->addWidget(button);
        }
        chips->addStretch(1);
        column->addLayout(chips);
        return block;
    }

    void rebuildDestinations()
    {
        // Blocks go later: the chip that asked for this is still on the stack.
        settingsui::clearRows(m_whereBlocks);
        AppSettings &settings = m_context.settings;
        const QStringList mirrors = settings.get(sk::extraDestinations);
        const QList<CloudDestination> clouds = settings.get(sk::cloudDestinations);
        // With no mirror and no cloud destination, the whole card is hidden and no chips are
        // offered, not even for the main folder.
        m_whereCard->setVisible(!mirrors.isEmpty() || !clouds.isEmpty());
        if (mirrors.isEmpty() && clouds.isEmpty())
            return;
        m_whereBlocks->addWidget(smallPrint(
            QStringLiteral("Each destination can take different kinds — e.g. RAW to the main disk, "
                           "only JPGs to the backup drive."),
            m_whereCard));
        const QString main = settings.get(sk::destinationPath);
        m_whereBlocks->addWidget(destinationBlock(
            symbol("externaldrive.fill"),
            main.isEmpty() ? QStringLiteral("Main destination") : lastPathComponent(main),
            [&settings] { return settings.get(sk::primaryKinds); },
            [&settings](const QStringList &kinds) { settings.set(sk::primaryKinds, kinds); }));
        // Mirror blocks read and write through the mirror's path, so a mirror's kinds follow its
        // folder and not its place in the list.
        for (const QString &path : mirrors)
            m_whereBlocks->addWidget(destinationBlock(
                symbol("externaldrive.fill.badge.plus"), lastPathComponent(path),
                [&settings, path] { return mirrorKinds(settings, path); },
                [&settings, path](const QStringList &kinds) {
                    CopyingSettings::setMirrorKinds(settings, path, kinds);
                }));
        for (const CloudDestination &cloud : clouds) {
            // Cloud blocks use the destination's id, so renaming or reordering buckets keeps each
            // block tied to its own kinds.
            const QUuid id = cloud.id;
            m_whereBlocks->addWidget(destinationBlock(
                symbol("icloud.and.arrow.up.fill"), cloud.name,
                [&settings, id] { return cloudKinds(settings, id); },
                [&settings, id](const QStringList &kinds) { setCloudKinds(settings, id, kinds); }));
        }
    }

    WizardContext &m_context;
    QList<TypeButton> m_typeButtons;
    QWidget *m_whereCard = nullptr;
    QVBoxLayout *m_whereBlocks = nullptr;
    QLabel *m_typesCaption = nullptr;
    SpacedText *m_typesText = nullptr;
    QLineEdit *m_field = nullptr;
    AccentButtonStyle *m_add = nullptr;
};

} // namespace

QWidget *makeFileTypesPage(WizardContext &context)
{
    // The page is created without a parent, so the caller owns it. It keeps a reference to
    // `context`, which must outlive the page.
    return new FileTypesPage(context);
}

} // namespace wizard
