// Running part of a test in a child process: as another user, or in a private mount namespace
// whose tmpfs holds device nodes of its own, so that nothing of the machine's /dev is touched.
#pragma once

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace qx2::test {

// What a child reports: "" when all went well, else what went wrong. A report starting with
// "skip:" means the child could not set itself up here.
using ChildBody = std::function<std::string()>;

inline bool isSkip(const std::string& report) { return report.rfind("skip:", 0) == 0; }

// Runs `body` in a forked child; returns its report.
inline std::string inChild(const ChildBody& body) {
    int channel[2];
    if (::pipe(channel) != 0) return "pipe failed";
    const pid_t pid = ::fork();
    if (pid < 0) return "fork failed";
    if (pid == 0) {
        ::close(channel[0]);
        const std::string report = body();
        std::size_t at = 0;
        while (at < report.size()) {
            const ssize_t n = ::write(channel[1], report.data() + at, report.size() - at);
            if (n <= 0) break;
            at += static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }
    ::close(channel[1]);
    std::string report;
    char buffer[512];
    for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) > 0;) {
        report.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(channel[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) report += " (the child did not end cleanly)";
    return report;
}

// Runs `body` as the unprivileged user nobody when we are root (so that permission bits
// count), else as ourselves.
inline std::string asUnprivilegedUser(const ChildBody& body) {
    return inChild([&]() -> std::string {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) {
            return "skip: cannot become nobody";
        }
        return body();
    });
}

// Runs `body(directory)` in a child with a mount namespace of its own, where `directory` (which
// must exist) is a fresh tmpfs holding the character devices "null" (1,3) and "full" (1,7).
inline std::string withPrivateDevices(const std::string& directory,
                                      const std::function<std::string(const std::string&)>& body) {
    return inChild([&]() -> std::string {
        if (::unshare(CLONE_NEWNS) != 0) return "skip: no private mount namespace here";
        if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("qx2-test", directory.c_str(), "tmpfs", 0, "mode=0755") != 0) {
            return "skip: cannot mount a tmpfs here";
        }
        if (::mknod((directory + "/null").c_str(), S_IFCHR | 0666, ::makedev(1, 3)) != 0 ||
            ::mknod((directory + "/full").c_str(), S_IFCHR | 0666, ::makedev(1, 7)) != 0) {
            return "skip: cannot make device nodes here";
        }
        return body(directory);
    });
}

inline bool isCharacterDevice(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
}

}  // namespace qx2::test
