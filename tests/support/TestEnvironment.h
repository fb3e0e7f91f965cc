#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace testsupport {

// Pins the time zone and locale that dates and collation depend on, before Qt starts.
void pinProcessEnvironment();

// A temporary HOME with its own XDG folders (config, data, cache, runtime). Restores the old
// environment when it goes away. QStandardPaths reads the variables on every call.
class TestHome {
public:
    TestHome();
    ~TestHome();
    TestHome(const TestHome &) = delete;
    TestHome &operator=(const TestHome &) = delete;

    QString path() const { return m_dir.path(); }
    QString configHome() const;
    QString dataHome() const;
    QString cacheHome() const;
    QString runtimeDir() const;

private:
    QTemporaryDir m_dir;
    std::vector<std::pair<QByteArray, std::optional<QByteArray>>> m_saved;
};

// True when the test command promised every service (keyring, root, mount namespace): a missing
// one is then a failure, not a skip.
bool servicesRequired();

// Whether the process runs as root inside the private mount namespace the test command makes.
bool isRoot();
bool inPrivateMountNamespace();

// Whether org.freedesktop.secrets has an owner on the session bus.
bool keyringAvailable();

// The outcome of one external program run by a test helper.
struct ProgramResult {
    bool ok = false; // started, finished and exited with status 0
    QByteArray standardOutput;
    QString errorText; // empty when ok: the program's standard error or why it did not run
};

// Runs a program with an argument list (never through a shell) and waits for it.
ProgramResult runProgram(const QString &program, const QStringList &arguments,
                         int timeoutMs = 60000);

} // namespace testsupport

// Skips the test when the service is missing, unless the test command promised it.
#define TARNWICK_REQUIRE(condition, what)                                                          \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            if (::testsupport::servicesRequired())                                                 \
                FAIL() << "required by this test run but missing: " << (what);                     \
            GTEST_SKIP() << "needs " << (what);                                                    \
        }                                                                                          \
    } while (0)

#define TARNWICK_REQUIRE_ROOT_NAMESPACE()                                                          \
    TARNWICK_REQUIRE(::testsupport::isRoot() && ::testsupport::inPrivateMountNamespace(),          \
                     "root in a private mount namespace")

#define TARNWICK_REQUIRE_KEYRING() TARNWICK_REQUIRE(::testsupport::keyringAvailable(), "a keyring")
