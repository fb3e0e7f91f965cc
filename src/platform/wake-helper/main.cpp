// tarnwick-wake-helper: sets or cancels the daily time at which the computer wakes for Tarnwick
// Copy's backups. It runs as root through pkexec, so it takes exactly "set HH:MM" or "cancel" and
// nothing else, writes only its own files, and starts other programs by absolute path with a
// fixed argument list.
//
// Where systemd runs it keeps a timer with WakeSystem=true and prints "timer". Elsewhere it sets
// the real-time clock's wake alarm, which fires once, and prints "rtc" so that the application
// arms it again each day.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::string_view kTimerName = "tarnwick-copy-wake.timer";
constexpr std::string_view kServiceName = "tarnwick-copy-wake.service";

struct WakeTime {
    int hour = 0;
    int minute = 0;
};

struct Request {
    bool cancel = false;
    WakeTime time;
};

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Exactly two digits, a colon and two digits, within 00:00–23:59.
std::optional<WakeTime> parseTime(std::string_view text)
{
    if (text.size() != 5 || text[2] != ':' || !isDigit(text[0]) || !isDigit(text[1]) ||
        !isDigit(text[3]) || !isDigit(text[4]))
        return std::nullopt;
    const WakeTime time{(text[0] - '0') * 10 + (text[1] - '0'),
                        (text[3] - '0') * 10 + (text[4] - '0')};
    if (time.hour > 23 || time.minute > 59)
        return std::nullopt;
    return time;
}

std::optional<Request> parseArguments(int argc, char **argv)
{
    if (argc == 2 && std::string_view(argv[1]) == "cancel")
        return Request{true, {}};
    if (argc == 3 && std::string_view(argv[1]) == "set") {
        if (const std::optional<WakeTime> time = parseTime(argv[2]))
            return Request{false, *time};
    }
    return std::nullopt;
}

bool fail(const std::string &what)
{
    std::fprintf(stderr, "tarnwick-wake-helper: %s: %s\n", what.c_str(), std::strerror(errno));
    return false;
}

// A test names a folder that stands for "/". pkexec sets PKEXEC_UID, and a caller who can set
// the variable without pkexec is root already, so only such a caller is heard.
std::optional<std::string> rootOverride()
{
    if (std::getenv("PKEXEC_UID"))
        return std::nullopt;
    const char *root = std::getenv("TARNWICK_WAKE_HELPER_ROOT");
    if (!root || !*root)
        return std::nullopt;
    return std::string(root);
}

bool isDirectory(const std::string &path)
{
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool writeAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes.remove_prefix(static_cast<size_t>(written));
    }
    return true;
}

// Readers see the old file or the new one, never a part.
bool writeFileAtomically(const std::string &path, std::string_view contents)
{
    const std::string temporary = path + ".tmp";
    ::unlink(temporary.c_str()); // left by an interrupted run
    const int fd =
        ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return fail("cannot create " + temporary);
    bool written = ::fchmod(fd, 0644) == 0 && writeAll(fd, contents) && ::fsync(fd) == 0;
    written = ::close(fd) == 0 && written;
    if (written && ::rename(temporary.c_str(), path.c_str()) == 0)
        return true;
    fail("cannot write " + path);
    ::unlink(temporary.c_str());
    return false;
}

bool removeFile(const std::string &path)
{
    return ::unlink(path.c_str()) == 0 || errno == ENOENT || fail("cannot remove " + path);
}

// Runs systemctl with the arguments and waits for it. Its chatter goes to standard error: standard
// output carries only this helper's answer.
bool systemctl(std::vector<std::string_view> arguments)
{
    const char *program =
        ::access("/usr/bin/systemctl", X_OK) == 0 ? "/usr/bin/systemctl" : "/bin/systemctl";
    std::vector<std::string> owned{program};
    for (std::string_view argument : arguments)
        owned.emplace_back(argument);
    std::vector<char *> argv;
    for (std::string &argument : owned)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    std::fflush(stdout);
    const pid_t child = ::fork();
    if (child < 0)
        return fail("cannot start systemctl");
    if (child == 0) {
        ::dup2(STDERR_FILENO, STDOUT_FILENO);
        ::execv(program, argv.data());
        ::_exit(127);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            return fail("cannot wait for systemctl");
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return true;
    std::fprintf(stderr, "tarnwick-wake-helper: systemctl %s failed\n", owned[1].c_str());
    return false;
}

std::string twoDigits(int value)
{
    return {static_cast<char>('0' + value / 10), static_cast<char>('0' + value % 10)};
}

std::string timerUnit(WakeTime time)
{
    return "[Unit]\n"
           "Description=Wake the computer for Tarnwick Copy's scheduled backups\n"
           "\n"
           "[Timer]\n"
           "OnCalendar=*-*-* " +
           twoDigits(time.hour) + ":" + twoDigits(time.minute) +
           ":00\n"
           "WakeSystem=true\n"
           "Unit=" +
           std::string(kServiceName) +
           "\n"
           "\n"
           "[Install]\n"
           "WantedBy=timers.target\n";
}

std::string serviceUnit()
{
    return "[Unit]\n"
           "Description=Wake the computer for Tarnwick Copy's scheduled backups\n"
           "\n"
           "[Service]\n"
           "Type=oneshot\n"
           "ExecStart=/bin/true\n";
}

// With a root override the files are written but the running system is left alone.
bool setTimer(const std::string &unitFolder, WakeTime time, bool runSystemctl)
{
    if (!writeFileAtomically(unitFolder + std::string(kServiceName), serviceUnit()) ||
        !writeFileAtomically(unitFolder + std::string(kTimerName), timerUnit(time)))
        return false;
    // A restart makes a timer that was already running take the new time.
    return !runSystemctl || (systemctl({"daemon-reload"}) && systemctl({"enable", kTimerName}) &&
                             systemctl({"restart", kTimerName}));
}

bool cancelTimer(const std::string &unitFolder, bool runSystemctl)
{
    const std::string timer = unitFolder + std::string(kTimerName);
    if (runSystemctl && ::access(timer.c_str(), F_OK) == 0 &&
        !systemctl({"disable", "--now", kTimerName}))
        return false;
    if (!removeFile(timer) || !removeFile(unitFolder + std::string(kServiceName)))
        return false;
    return !runSystemctl || systemctl({"daemon-reload"});
}

bool writeAlarm(const std::string &path, const std::string &value)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return fail("cannot open " + path);
    const bool written = writeAll(fd, value + "\n");
    if (::close(fd) != 0 || !written)
        return fail("cannot write " + path);
    return true;
}

// The next moment the local clock shows the time, at least a second from now.
std::time_t nextOccurrence(WakeTime time)
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    for (int dayOffset = 0;; ++dayOffset) {
        std::tm at = local;
        at.tm_mday += dayOffset;
        at.tm_hour = time.hour;
        at.tm_min = time.minute;
        at.tm_sec = 0;
        at.tm_isdst = -1;
        const std::time_t candidate = std::mktime(&at);
        if (candidate > now)
            return candidate;
    }
}

// The clock refuses a new alarm while one is set, so it is cleared first.
bool setAlarm(const std::string &alarm, WakeTime time)
{
    return writeAlarm(alarm, "0") && writeAlarm(alarm, std::to_string(nextOccurrence(time)));
}

} // namespace

int main(int argc, char **argv)
{
    const std::optional<Request> request = parseArguments(argc, argv);
    if (!request) {
        std::fprintf(stderr, "usage: tarnwick-wake-helper set HH:MM\n"
                             "       tarnwick-wake-helper cancel\n");
        return 2;
    }
    ::umask(022);
    const std::optional<std::string> overridden = rootOverride();
    const std::string root = overridden.value_or("");
    if (overridden)
        std::fprintf(stderr, "tarnwick-wake-helper: working under %s; systemctl is not run\n",
                     root.c_str());

    if (isDirectory(root + "/run/systemd/system")) {
        const std::string unitFolder = root + "/etc/systemd/system/";
        const bool done = request->cancel ? cancelTimer(unitFolder, !overridden)
                                          : setTimer(unitFolder, request->time, !overridden);
        if (!done)
            return 1;
        std::puts("timer");
        return 0;
    }
    const std::string alarm = root + "/sys/class/rtc/rtc0/wakealarm";
    const bool done = request->cancel ? writeAlarm(alarm, "0") : setAlarm(alarm, request->time);
    if (!done)
        return 1;
    std::puts("rtc");
    return 0;
}
