#include "toolkitwatch.h"

#include <QTimer>

#include <arpa/inet.h>
#include <cups/cups.h>
#include <dlfcn.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

namespace zelvur {

namespace {

using Clock = std::chrono::steady_clock;

// How often the window's thread says that it still turns its event loop.
constexpr std::chrono::milliseconds HeartbeatInterval{200};
// How long the toolkit's later requests wait once one was cut, until the window's
// thread turns its event loop again: one thing the person does (another printer,
// "Egenskaper", the dialog's accept) sends several requests in a row, and the
// scheduler was found silent just before.
constexpr std::chrono::milliseconds AfterCut{100};

// What the watch reaches in libcups, looked up once. The private symbol below is
// guarded by tests/e2e/tst_toolkitwatch.cpp, which fails when it stops doing what is
// used here.
struct Reach {
    // libcups' own connection of the calling thread, the one that every request on
    // CUPS_HTTP_DEFAULT (each of the toolkit's) goes over; made when there is none.
    // Not in libcups' headers, but exported by every libcups 2.
    http_t *(*threadConnection)() = nullptr;
    int (*connectionFd)(http_t *) = nullptr;
    const char *(*server)() = nullptr;
};

template <typename F> void resolve(F &function, void *library, const char *name) {
    function = reinterpret_cast<F>(dlsym(library, name));
}

const Reach &reach() {
    static const Reach found = [] {
        Reach r;
        // Never closed: the toolkit's print support holds it open as well.
        if (void *cups = dlopen("libcups.so.2", RTLD_NOW | RTLD_GLOBAL)) {
            resolve(r.threadConnection, cups, "_cupsConnect");
            resolve(r.connectionFd, cups, "httpGetFd");
            resolve(r.server, cups, "cupsServer");
        }
        return r;
    }();
    return found;
}

// Whether libcups reaches the scheduler without looking a name up: a local socket, or
// a host given as an address.
bool reachedWithoutLookup(const Reach &r) {
    const char *named = r.server ? r.server() : nullptr;
    if (!named || !*named || *named == '/')
        return true;
    std::string host(named);
    if (host.front() == '[') // [v6]:port
        return true;
    host = host.substr(0, host.find(':'));
    in_addr v4{};
    return ::inet_pton(AF_INET, host.c_str(), &v4) == 1;
}

struct Peer {
    sockaddr_storage address{};
    socklen_t length = 0;

    static Peer of(int fd) {
        Peer peer;
        peer.length = sizeof peer.address;
        if (::getpeername(fd, reinterpret_cast<sockaddr *>(&peer.address), &peer.length) != 0)
            peer.length = 0;
        return peer;
    }
    bool operator==(const Peer &other) const {
        return length > 0 && length == other.length &&
               std::memcmp(&address, &other.address, length) == 0;
    }
};

} // namespace

struct ToolkitWatch::Private {
    explicit Private(std::chrono::milliseconds silence)
        : silence(silence) {}

    void watch() {
        std::unique_lock hold(lock);
        while (!stopping) {
            if (!armed) {
                wake.wait(hold, [this] { return stopping || armed; });
                continue;
            }
            const Clock::time_point deadline =
                lastBeat + (cutSinceBeat
                                ? AfterCut
                                : std::max<std::chrono::milliseconds>(silence, standstill));
            if (Clock::now() < deadline) {
                wake.wait_until(hold, deadline);
                continue;
            }
            // A window thread that computed most of the time is busy, not waiting on a
            // silent print system (a slow machine, a dialog of many printers): its
            // connection is left alone.
            const std::chrono::nanoseconds used = windowCpu() - cpuAtBeat;
            if (used < (Clock::now() - lastBeat) / 4)
                cutSinceBeat = cut() || cutSinceBeat;
            lastBeat = Clock::now();
            cpuAtBeat = windowCpu();
        }
    }

    // Under the lock, on the watchdog's thread: the window's thread has stood still
    // for the whole silence. Its connection is cut only while the descriptor is still
    // a socket to the scheduler it was at arm(): libcups may have closed it and the
    // number been given to something else meanwhile.
    bool cut() {
        struct stat status {};
        if (fd < 0 || ::fstat(fd, &status) != 0 || !S_ISSOCK(status.st_mode) ||
            !(Peer::of(fd) == scheduler))
            return false;
        // The toolkit's wait in libcups ends with an error at once; libcups makes a
        // new connection at the next request, as after any connection it lost (its
        // descriptor is the lowest free one: this one again, as a rule).
        if (::shutdown(fd, SHUT_RDWR) != 0)
            return false;
        tripped = true;
        return true;
    }

    // On the window's thread: the connection that libcups keeps for it, to be cut.
    void takeConnection(const Reach &r) {
        connectionTaken = true;
        int taken = -1;
        Peer peer;
        if (r.threadConnection && r.connectionFd) {
            if (http_t *http = r.threadConnection())
                taken = r.connectionFd(http);
            if (taken >= 0)
                peer = Peer::of(taken);
        }
        const std::lock_guard hold(lock);
        fd = peer.length > 0 ? taken : -1;
        scheduler = peer;
    }

    // The processor time that the window's thread has used so far; zero where the
    // system does not tell.
    std::chrono::nanoseconds windowCpu() const {
        timespec used{};
        if (!hasWindowClock || ::clock_gettime(windowClock, &used) != 0)
            return {};
        return std::chrono::seconds(used.tv_sec) + std::chrono::nanoseconds(used.tv_nsec);
    }

    const std::chrono::milliseconds silence;
    std::chrono::milliseconds standstill{0}; // allowed until the next heartbeat
    clockid_t windowClock{};
    bool hasWindowClock = false;
    std::chrono::nanoseconds cpuAtBeat{};
    bool connectionTaken = false; // on the window's thread only
    std::mutex lock;
    std::condition_variable wake;
    bool armed = false;
    bool stopping = false;
    Clock::time_point lastBeat;
    bool cutSinceBeat = false;
    int fd = -1;
    Peer scheduler;
    std::atomic<bool> tripped{false};
    QTimer heartbeat;
    std::thread watchdog;
};

ToolkitWatch::ToolkitWatch(std::chrono::milliseconds silence)
    : d(std::make_unique<Private>(silence)) {
    d->heartbeat.setInterval(HeartbeatInterval);
    // Made on the window's thread, whose processor time the watchdog reads.
    d->hasWindowClock = ::pthread_getcpuclockid(::pthread_self(), &d->windowClock) == 0;
    d->heartbeat.callOnTimeout([p = d.get()] {
        if (!p->connectionTaken)
            p->takeConnection(reach());
        const std::lock_guard hold(p->lock);
        p->cpuAtBeat = p->windowCpu();
        p->lastBeat = Clock::now();
        p->cutSinceBeat = false;
        p->standstill = {};
    });
    d->watchdog = std::thread([p = d.get()] { p->watch(); });
}

ToolkitWatch::~ToolkitWatch() {
    {
        const std::lock_guard hold(d->lock);
        d->stopping = true;
    }
    d->wake.notify_all();
    d->watchdog.join();
}

void ToolkitWatch::arm() {
    const Reach &r = reach();
    // The connection is taken at once where that needs no name looked up, and otherwise
    // at the first heartbeat, when the toolkit has made it: a lookup on this thread
    // would hold the window for as long as the resolver takes.
    d->connectionTaken = false;
    if (reachedWithoutLookup(r))
        d->takeConnection(r);
    {
        const std::lock_guard hold(d->lock);
        d->cpuAtBeat = d->windowCpu();
        d->lastBeat = Clock::now();
        d->cutSinceBeat = false;
        d->armed = true;
        d->tripped = false;
    }
    d->heartbeat.start();
    d->wake.notify_all();
}

void ToolkitWatch::disarm() {
    d->heartbeat.stop();
    const std::lock_guard hold(d->lock);
    d->armed = false;
    d->fd = -1;
}

bool ToolkitWatch::tripped() const {
    return d->tripped;
}

void ToolkitWatch::allowStandstill(std::chrono::milliseconds longest) {
    {
        const std::lock_guard hold(d->lock);
        d->cpuAtBeat = d->windowCpu();
        d->lastBeat = Clock::now();
        d->standstill = longest;
    }
    d->wake.notify_all();
}

} // namespace zelvur
