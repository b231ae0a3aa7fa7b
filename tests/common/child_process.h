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

inline bool isSkip(const std::string& report) {
    return report.rfind("skip:", 0) == 0;
}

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
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        report += " (the child did not end cleanly)";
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

// Makes the child root of a user namespace of its own (mapped onto our user), with a mount
// namespace of its own: what an unprivileged user may do. "" when it worked.
inline std::string becomeRootOfAUserNamespace() {
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return "no user namespace either";
    const auto put = [](const char* path, const std::string& text) {
        const int fd = ::open(path, O_WRONLY);
        const bool written =
            fd >= 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
        if (fd >= 0) ::close(fd);
        return written;
    };
    if (!put("/proc/self/setgroups", "deny") ||
        !put("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
        !put("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
        return "cannot map our user to root in the user namespace";
    }
    return "";
}

// Puts the character device `major`:`minor` at `path`: a node of its own when we may make one,
// else the machine's device `existing` bound onto an empty file (a user namespace may not make
// device nodes; a rename over the bound file fails, so the machine's node stays as it is).
inline bool placeDevice(const std::string& path, unsigned major, unsigned minor,
                        const char* existing) {
    if (::mknod(path.c_str(), S_IFCHR | 0666, ::makedev(major, minor)) == 0) return true;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (fd < 0) return false;
    ::close(fd);
    return ::mount(existing, path.c_str(), nullptr, MS_BIND, nullptr) == 0;
}

// Runs `body(directory)` in a child that is root in a mount namespace of its own, where
// `directory` (which must exist) is a fresh tmpfs holding the character devices "null" (1,3) and
// "full" (1,7). Run by root, the child makes the nodes itself; run by another user, it becomes
// root of a user namespace first. Where neither is allowed the report is a "skip:" saying so.
inline std::string withPrivateDevices(const std::string& directory,
                                      const std::function<std::string(const std::string&)>& body) {
    return inChild([&]() -> std::string {
        if (::unshare(CLONE_NEWNS) != 0) {
            const std::string failed = becomeRootOfAUserNamespace();
            if (!failed.empty()) return "skip: no private mount namespace here (" + failed + ")";
        }
        if (::geteuid() != 0) return "skip: not root in the private mount namespace";
        if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("qx2-test", directory.c_str(), "tmpfs", 0, "mode=0755") != 0) {
            return "skip: cannot mount a tmpfs here";
        }
        if (!placeDevice(directory + "/null", 1, 3, "/dev/null") ||
            !placeDevice(directory + "/full", 1, 7, "/dev/full")) {
            return "skip: cannot make device nodes here";
        }
        return body(directory);
    });
}

// True when `path` itself (not what a link leads to) is the character device `major`:`minor`.
inline bool isCharacterDevice(const std::string& path, unsigned major, unsigned minor) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode) &&
           st.st_rdev == ::makedev(major, minor);
}

// What became of the devices withPrivateDevices put in `directory`: "" when both are as made.
inline std::string changedDevices(const std::string& directory) {
    std::string changes;
    if (!isCharacterDevice(directory + "/null", 1, 3))
        changes += "null is no longer the null device; ";
    if (!isCharacterDevice(directory + "/full", 1, 7))
        changes += "full is no longer the full device; ";
    return changes;
}

}  // namespace qx2::test
