// The summary's card erase goes through the engine's guard: offered only for the card that was
// copied, and run only against the very volume that was scanned, even when another card from the
// same camera (same label, same mount path) sits in the reader by then.

#include "support/MountHelper.h"
#include "support/TestEnvironment.h"
#include "ui/card/CardFixture.h"

using namespace cardtest;

namespace {

class TaskCardErase : public CardFixture {
protected:
    // Outside the folder the application watches for cards, so the card stays this task's.
    QString cardPath() const { return dir.path() + QStringLiteral("/cards/EOS_DIGITAL"); }

    testsupport::MountHelper mountCard(const QByteArray &photo)
    {
        testsupport::MountHelper::Options options;
        options.mountPoint = cardPath();
        options.fill = [photo](const QString &root) {
            QDir(root).mkpath(QStringLiteral("DCIM/100EOS5D"));
            QFile file(root + QStringLiteral("/DCIM/100EOS5D/IMG_0001.JPG"));
            if (file.open(QIODevice::WriteOnly))
                file.write(photo);
        };
        return testsupport::MountHelper::exfatCard(QStringLiteral("EOS_DIGITAL"), 16, options);
    }

    void copyCard(const QString &path, bool isCard = true)
    {
        scan(path, isCard);
        setTarget();
        click(QStringLiteral("Copy"));
        ASSERT_TRUE(waitFor([&] { return task->phase() == TaskPhase::done(); }));
        settle();
        ASSERT_EQ(card->content(), taskcard::Content::summary);
    }
};

const QString notTheCard = QStringLiteral("the card in the reader is not the card that was copied");

} // namespace

TEST_F(TaskCardErase, AnotherCardWithTheSameLabelIsNeverErased)
{
    TARNWICK_REQUIRE_ROOT_NAMESPACE();
    auto first = mountCard("first card");
    ASSERT_TRUE(first.isMounted()) << first.errorString().toStdString();
    copyCard(first.mountPoint());
    ASSERT_TRUE(task->volumeIdentity());
    ASSERT_NE(button(QStringLiteral("Format Card\u2026")), nullptr) << "the scanned card may be erased";
    EXPECT_EQ(button(QStringLiteral("Format Card\u2026"))->toolTip(),
              QStringLiteral("Erase the card now that everything is safely copied"));
    screenshot("summary-card");

    // The card is swapped for another from the same camera.
    ASSERT_TRUE(first.unmount()) << first.errorString().toStdString();
    settle();
    EXPECT_EQ(button(QStringLiteral("Format Card\u2026")), nullptr) << "no card, no erase section";
    auto second = mountCard("second card");
    ASSERT_TRUE(second.isMounted()) << second.errorString().toStdString();
    settle();

    // Cancel, the default, erases nothing.
    dialogs.pressNext(QStringLiteral("Cancel"));
    click(QStringLiteral("Format Card\u2026"));
    uitest::ScriptedDialogs::settle();
    ASSERT_EQ(dialogs.requests().size(), 1);
    const auto &alert = dialogs.requests()[0].alert;
    EXPECT_EQ(alert.text, QStringLiteral("Erase \u201cEOS_DIGITAL\u201d?"));
    EXPECT_EQ(alert.informativeText,
              QStringLiteral("Every photo and file on the card will be permanently deleted. This copy was "
                             "verified \u2014 1 files are safe in \u201cShoot\u201d. This cannot be undone."));
    EXPECT_EQ(alert.buttons, QStringList({"Cancel", "Erase Card"}));
    EXPECT_EQ(alert.style, Dialogs::AlertStyle::Warning);
    EXPECT_FALSE(task->formatState());

    // Confirmed: the engine finds another volume at the path and refuses.
    dialogs.pressNext(QStringLiteral("Erase Card"));
    click(QStringLiteral("Format Card\u2026"));
    uitest::ScriptedDialogs::settle();
    ASSERT_TRUE(waitFor([&] { return task->formatState() && *task->formatState() != "formatting"; }));
    settle();
    EXPECT_EQ(*task->formatState(), QStringLiteral("failed: ") + notTheCard);
    ASSERT_NE(find<QLabel>("eraseResultText"), nullptr);
    EXPECT_EQ(find<QLabel>("eraseResultText")->text(), QStringLiteral("Erase failed \u2014 ") + notTheCard);
    EXPECT_EQ(button(QStringLiteral("Format Card\u2026")), nullptr);
    screenshot("summary-erase-failed");
    QFile photo(second.mountPoint() + QStringLiteral("/DCIM/100EOS5D/IMG_0001.JPG"));
    ASSERT_TRUE(photo.open(QIODevice::ReadOnly));
    EXPECT_EQ(photo.readAll(), QByteArray("second card"));
}

TEST_F(TaskCardErase, ACardWhoseVolumeWasNotRecordedSaysWhyItIsNotOffered)
{
    TARNWICK_REQUIRE_ROOT_NAMESPACE();
    // A volume without a device of its own: the scan records no identity for it.
    testsupport::MountHelper::Options options;
    options.mountPoint = cardPath();
    auto volume = testsupport::MountHelper::tmpfs(1024 * 1024, options);
    ASSERT_TRUE(volume.isMounted()) << volume.errorString().toStdString();
    writeFile(cardPath() + QStringLiteral("/DCIM/100EOS/IMG_0001.JPG"), "photo");
    copyCard(cardPath());
    EXPECT_FALSE(task->volumeIdentity());
    EXPECT_EQ(button(QStringLiteral("Format Card\u2026")), nullptr);
    ASSERT_NE(find<QLabel>("eraseResultText"), nullptr);
    EXPECT_EQ(find<QLabel>("eraseResultText")->text(), QStringLiteral("Can't erase this card \u2014 ") + notTheCard);
    screenshot("summary-erase-refused");

    // An erase asked for anyway (a stale alert) is refused by the engine without touching the card.
    task->eraseCard();
    settle();
    EXPECT_EQ(task->formatState(), std::optional<QString>(QStringLiteral("failed: ") + notTheCard));
    EXPECT_TRUE(QFile::exists(cardPath() + QStringLiteral("/DCIM/100EOS/IMG_0001.JPG")));

    // Ejected, its empty mount point left behind: the section is gone.
    ASSERT_TRUE(volume.unmount()) << volume.errorString().toStdString();
    QDir().mkpath(cardPath());
    settle();
    EXPECT_EQ(find<QWidget>("eraseResult"), nullptr);
}

TEST_F(TaskCardErase, AFolderSourceHasNoEraseSection)
{
    copyCard(makeSource(1), false);
    EXPECT_EQ(button(QStringLiteral("Format Card\u2026")), nullptr);
    EXPECT_EQ(find<QWidget>("eraseResult"), nullptr);
}
