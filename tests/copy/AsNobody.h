#pragma once

// Gives the whole process the file-access rights of the unprivileged user "nobody" for a scope,
// so a folder only root may read is refused as it is for a photographer's own account (the tests
// run as root, where chmod alone refuses nothing). The real user stays root: the end of the scope
// takes root's rights back.

#include <sys/types.h>
#include <unistd.h>

class AsNobody {
public:
    static constexpr uid_t nobody = 65534;

    AsNobody() : m_ok(::getuid() == 0 && ::setegid(nobody) == 0 && ::seteuid(nobody) == 0) {}
    ~AsNobody()
    {
        (void)::seteuid(0);
        (void)::setegid(0);
    }
    AsNobody(const AsNobody &) = delete;
    AsNobody &operator=(const AsNobody &) = delete;

    bool ok() const { return m_ok; }

private:
    bool m_ok;
};
