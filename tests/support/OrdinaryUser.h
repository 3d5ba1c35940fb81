#pragma once

#include <algorithm>
#include <iterator>

#include <sys/syscall.h>
#include <unistd.h>

namespace lirado::test
{
/** While it lives, the calling thread, and every thread it starts, is an ordinary user (uid and gid
    65534, no supplementary groups) when the test runs as root: the superuser passes permission bits, an
    ordinary user meets them, with the system's own "Permission denied". The ids are changed by the
    system calls themselves, which change only the calling thread (the C library's wrappers would
    change every thread of the process), and the saved user id stays 0, so that they are put back
    when it goes. For a test that runs as an ordinary user nothing changes. */
class OrdinaryUser
{
public:
    OrdinaryUser()
    {
        if (::geteuid() != 0)
            return;

        groupCount = ::getgroups ((int) std::size (groups), groups);

        switched = groupCount >= 0 && ::syscall (SYS_setgroups, 0, nullptr) == 0 && ::syscall (SYS_setresgid, id, id, 0) == 0
                   && ::syscall (SYS_setresuid, id, id, 0) == 0;
    }

    ~OrdinaryUser()
    {
        if (! switched)
            return;

        ::syscall (SYS_setresuid, 0, 0, 0);
        ::syscall (SYS_setresgid, 0, 0, 0);
        ::syscall (SYS_setgroups, std::max (groupCount, 0), groups);
    }

    OrdinaryUser (const OrdinaryUser&) = delete;
    OrdinaryUser& operator= (const OrdinaryUser&) = delete;

    /** False when the test runs as root and the switch was refused. [the thread that made it] */
    bool isOrdinary() const { return ::geteuid() != 0; }

    /** Runs `work` as the superuser again, when the thread was switched: mounting and unmounting a
        disk needs it. [the thread that made it] */
    template <typename Work>
    void asSuperuser (Work&& work)
    {
        const auto back = switched && ::syscall (SYS_setresuid, 0, 0, 0) == 0 && ::syscall (SYS_setresgid, 0, 0, 0) == 0;
        work();

        if (back)
        {
            ::syscall (SYS_setresgid, id, id, 0);
            ::syscall (SYS_setresuid, id, id, 0);
        }
    }

    /** True when the thread runs as the superuser, or was switched from it and can go back. */
    bool canMount() const { return switched || ::geteuid() == 0; }

private:
    static constexpr long id = 65534;
    gid_t groups[256] {};
    int groupCount = 0;
    bool switched = false;
};
} // namespace lirado::test
