// The copy-from-here and copy-to-here services over real folders and a real application state.

#include "app/FinderServicesProvider.h"

#include "app/AppState.h"
#include "app/ManualTimers.h"
#include "model/AppSettings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <memory>

namespace {

struct FinderServicesProviderTest : ::testing::Test {
    QTemporaryDir root;
    int activations = 0;
    // The callback only counts activations; the tests compare this count with how many selections
    // were usable.
    FinderServicesProvider provider{[this] { ++activations; }};
    std::unique_ptr<AppState> state;

    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        for (const char *folder : {"one", "two", "three"})
            ASSERT_TRUE(QDir(root.path()).mkpath(QLatin1String(folder)));
        QFile file(root.filePath(QStringLiteral("IMG_0001.JPG")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));

        // The provider reaches this state through AppState::current(), so resetting the pointer
        // leaves the provider with no state.
        state = std::make_unique<AppState>(AppSettings::shared(), quietAppEnvironment(root.path()),
                                           QStringList{QStringLiteral("tarnwick-copy")});
    }

    QUrl at(const char *name) const
    {
        return QUrl::fromLocalFile(root.filePath(QLatin1String(name)));
    }
};

TEST_F(FinderServicesProviderTest, FirstOfSeveralFoldersBecomesThePendingSource)
{
    // Only the first of several folders is taken.
    provider.copyFromHere({at("one"), at("two"), at("three")});
    EXPECT_EQ(activations, 1);
    EXPECT_EQ(state->pendingTaskSource(), at("one"));
    // Copying from a folder leaves the destination unset.
    EXPECT_FALSE(state->pendingTaskDestination());
    EXPECT_TRUE(state->openCopyFiles());
}

TEST_F(FinderServicesProviderTest, FromThenToSetsBothFieldsAndAsksForTheToolEachTime)
{
    int toolRequests = 0;
    // Clearing the flag inside the handler lets the next call raise it again, so each call counts
    // as a separate request.
    QObject::connect(state.get(), &AppState::openCopyFilesChanged, [&] {
        if (state->openCopyFiles()) {
            ++toolRequests;
            state->setOpenCopyFiles(false); // as the view does once it has opened the tool
        }
    });
    provider.copyFromHere({at("one")});
    provider.copyToHere({at("two")});
    EXPECT_EQ(state->pendingTaskSource(), at("one"));
    EXPECT_EQ(state->pendingTaskDestination(), at("two"));
    EXPECT_EQ(toolRequests, 2);
    EXPECT_EQ(activations, 2);
}

TEST_F(FinderServicesProviderTest, NothingUsableDoesNothingAtAll)
{
    // An empty list, a non-file scheme, a file rather than a folder, a missing path, and a folder
    // mixed with an empty URL.
    const QList<QList<QUrl>> selections = {
        {},
        {QUrl(QStringLiteral("https://example.com/"))},
        {at("IMG_0001.JPG")},
        {at("gone")},
        // Taken whole or not at all: one unreadable entry spoils the list.
        {at("one"), QUrl()},
    };
    for (const QList<QUrl> &urls : selections) {
        SCOPED_TRACE(QUrl::toStringList(urls).join(u' ').toStdString());
        // Both services get every selection, and neither may activate or set anything.
        provider.copyFromHere(urls);
        provider.copyToHere(urls);
    }
    EXPECT_EQ(activations, 0);
    EXPECT_FALSE(state->pendingTaskSource());
    EXPECT_FALSE(state->pendingTaskDestination());
    EXPECT_FALSE(state->openCopyFiles());
}

TEST_F(FinderServicesProviderTest, WithoutAnApplicationStateOnlyActivates)
{
    // Without a state the provider still activates, but it has nowhere to put the folder.
    state.reset();
    ASSERT_EQ(AppState::current(), nullptr);
    provider.copyFromHere({at("one")});
    EXPECT_EQ(activations, 1);
}

TEST(FinderServicesProvider, FirstFileURLPassesOverOtherSchemes)
{
    const QUrl file = QUrl::fromLocalFile(QStringLiteral("/tmp"));
    // Non-file URLs are skipped and the first file URL is returned; an empty list gives nothing.
    EXPECT_EQ(
        FinderServicesProvider::firstFileURL({QUrl(QStringLiteral("https://example.com/")), file}),
        file);
    EXPECT_FALSE(FinderServicesProvider::firstFileURL({}));
}

} // namespace
