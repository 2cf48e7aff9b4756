#include "toolkitwatch.h"

#include "credentials.h"

#include <QTimer>

#include <arpa/inet.h>
#include <cups/cups.h>
#include <dlfcn.h>
#include <netdb.h>
#include <strings.h>
#include <unistd.h>

#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace zelvur {

namespace {

// How often the window's thread looks again at the connection that libcups keeps for
// it; each look is also the sign that the thread turned its event loop, that is, that
// the thing the person did last has ended.
constexpr std::chrono::milliseconds HeartbeatInterval{200};
// How long the toolkit's later waits may stand still once one was given up, until the
// window's thread turns its event loop again: one thing the person does (another
// printer, "Egenskaper", the dialog's accept) sends several requests in a row, and the
// scheduler was found silent just before.
constexpr std::chrono::milliseconds AfterCut{100};
// libcups' own wait for a line of an answer, which the connection gets back once the
// dialog is closed.
constexpr double LibraryWait = 60.0;

// What the watch reaches in libcups, looked up once. The private symbol below is
// guarded by tests/e2e/tst_toolkitwatch.cpp, which fails when it stops doing what is
// used here.
struct Reach {
    // libcups' own connection of the calling thread, the one that every request on
    // CUPS_HTTP_DEFAULT (each of the toolkit's) goes over; made when there is none.
    // Not in libcups' headers, but exported by every libcups 2.
    http_t *(*threadConnection)() = nullptr;
    void (*setTimeout)(http_t *, double, http_timeout_cb_t, void *) = nullptr;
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
            resolve(r.setTimeout, cups, "httpSetTimeout");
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

double seconds(std::chrono::milliseconds span) {
    return std::chrono::duration<double>(span).count();
}

// The machine's own name as the resolver gives it, looked up once, on a thread of its
// own that is left behind if the resolver never answers. libcups looks this name up
// on the window's thread with gethostbyname() before the dialog shows (each printer
// the toolkit loads asks for its PPD, and cupsGetPPD3() compares the printer's host
// with the machine's full name): with the name missing from /etc/hosts and a slow
// resolver, that held the window for as long as the resolver took, several times.
class OwnName {
public:
    static OwnName &get() {
        static OwnName *const name = new OwnName; // outlives a lookup left behind
        return *name;
    }

    void lookUpOnce() {
        std::call_once(m_started, [this] { std::thread([this] { lookUp(); }).detach(); });
    }

    static bool isOwn(const char *name) {
        char own[256] = {};
        return name && ::gethostname(own, sizeof own - 1) == 0 && ::strcasecmp(own, name) == 0;
    }

    // The answer as gethostbyname() gives it, in the calling thread's storage: none
    // (TRY_AGAIN) while the lookup runs, so that libcups goes on with the short name.
    hostent *entry() {
        thread_local hostent entry{};
        thread_local std::string canonical;
        thread_local std::vector<in_addr> addresses;
        thread_local std::vector<char *> pointers;
        thread_local char *noAliases[] = {nullptr};
        {
            const std::lock_guard hold(m_lock);
            if (!m_answered) {
                h_errno = TRY_AGAIN;
                return nullptr;
            }
            canonical = m_canonical;
            addresses = m_addresses;
        }
        if (addresses.empty()) {
            h_errno = HOST_NOT_FOUND;
            return nullptr;
        }
        pointers.clear();
        for (in_addr &address : addresses)
            pointers.push_back(reinterpret_cast<char *>(&address));
        pointers.push_back(nullptr);
        entry.h_name = canonical.data();
        entry.h_aliases = noAliases;
        entry.h_addrtype = AF_INET;
        entry.h_length = sizeof(in_addr);
        entry.h_addr_list = pointers.data();
        return &entry;
    }

private:
    void lookUp() {
        char own[256] = {};
        std::string canonical;
        std::vector<in_addr> addresses;
        addrinfo hints{};
        hints.ai_family = AF_INET;
        hints.ai_flags = AI_CANONNAME;
        addrinfo *found = nullptr;
        if (::gethostname(own, sizeof own - 1) == 0 &&
            ::getaddrinfo(own, nullptr, &hints, &found) == 0) {
            canonical = found->ai_canonname ? found->ai_canonname : own;
            for (const addrinfo *a = found; a; a = a->ai_next)
                addresses.push_back(reinterpret_cast<const sockaddr_in *>(a->ai_addr)->sin_addr);
            ::freeaddrinfo(found);
        }
        const std::lock_guard hold(m_lock);
        m_canonical = std::move(canonical);
        m_addresses = std::move(addresses);
        m_answered = true;
    }

    std::once_flag m_started;
    std::mutex m_lock;
    bool m_answered = false;
    std::string m_canonical;
    std::vector<in_addr> m_addresses;
};

// Set on the window's thread while the watch is armed: the machine's own name is then
// answered there from OwnName, at once.
thread_local bool t_ownNameAnswered = false;

} // namespace

// Everything below runs on the window's thread, the one whose connection libcups
// keeps and waits on: libcups calls onSilence() from inside the toolkit's own wait,
// on that connection, once nothing has arrived on it for the time set. No other
// thread and no descriptor are involved.
//
// The time set is the whole silence, not a shorter step counted up here: libcups'
// reader of an IPP answer ends its wait for the next bytes of the body at the
// connection's time without calling back (a pause in a slow answer would end it).
// Before the answer, libcups waits a second of its own for "100 Continue" after
// each request, on which no callback comes: a request to a silent scheduler ends
// after that second and the silence.
struct ToolkitWatch::Private {
    explicit Private(std::chrono::milliseconds silence)
        : silence(silence) {}

    // The watch armed on this thread, if any. A connection keeps the callback after
    // its watch is gone; the callback then hands the connection back to libcups.
    static thread_local Private *armed;

    // Called by libcups: nothing arrived on `http` for the whole wait last set.
    // Returns 0 to give the wait up, 1 to wait on.
    static int onSilence(http_t *http, void *) {
        Private *watch = armed;
        if (!watch) {
            reach().setTimeout(http, LibraryWait, nullptr, nullptr);
            return 1;
        }
        // The scheduler checks a password just given before it answers.
        if (watch->standstillUntil && std::chrono::steady_clock::now() < *watch->standstillUntil)
            return 1;
        watch->cut(http);
        return 0;
    }

    // The toolkit's wait on `http` is given up: libcups makes the toolkit's call fail,
    // and its next request on this thread goes over the same connection, opened again.
    void cut(http_t *http) {
        tripped = true;
        if (!std::exchange(cutSinceBeat, true)) {
            // The same action's later requests: the scheduler was silent just now.
            reach().setTimeout(http, seconds(AfterCut), &Private::onSilence, nullptr);
        }
    }

    // Sets the silence on the connection that the toolkit's next request will use.
    // Only libcups' own pointer, fresh from libcups on this thread, is touched.
    void attach() {
        const Reach &r = reach();
        attached = true;
        if (!r.threadConnection || !r.setTimeout)
            return;
        if (http_t *http = r.threadConnection())
            r.setTimeout(http, seconds(silence), &Private::onSilence, nullptr);
    }

    // The event loop turned: what the person did last has ended.
    void beat() {
        // A password prompt open from inside the toolkit's request turns the event loop
        // while libcups is in the middle of that request on the thread's connection:
        // asking libcups for its connection then could close and replace it under the
        // request. The request waits on the person, not on the scheduler.
        if (cups::Credentials::askingOnThisThread())
            return;
        standstillUntil.reset();
        // libcups makes a new connection whenever the one it had was lost (the
        // scheduler closes an idle one) and after a cut; each gets the silence again.
        // Where the scheduler is reached by name, that would look the name up on this
        // thread: the connection is then taken once, and again only after a cut.
        if (!attached || cutSinceBeat || lookupFree)
            attach();
        cutSinceBeat = false;
    }

    const std::chrono::milliseconds silence;
    bool lookupFree = true;
    bool attached = false;
    bool cutSinceBeat = false;
    bool tripped = false;
    // Until then a silence is waited out (allowStandstill), up to the next heartbeat.
    std::optional<std::chrono::steady_clock::time_point> standstillUntil;
    QTimer heartbeat;
};

thread_local ToolkitWatch::Private *ToolkitWatch::Private::armed = nullptr;

ToolkitWatch::ToolkitWatch(std::chrono::milliseconds silence)
    : d(std::make_unique<Private>(silence)) {
    d->heartbeat.setInterval(HeartbeatInterval);
    d->heartbeat.callOnTimeout([p = d.get()] { p->beat(); });
}

ToolkitWatch::~ToolkitWatch() {
    disarm();
}

void ToolkitWatch::arm() {
    const Reach &r = reach();
    Private::armed = d.get();
    OwnName::get().lookUpOnce();
    t_ownNameAnswered = true;
    d->tripped = false;
    d->cutSinceBeat = false;
    d->attached = false;
    // The connection is taken at once where that needs no name looked up, and otherwise
    // at the first heartbeat, when the toolkit has made it: a lookup on this thread
    // would hold the window for as long as the resolver takes.
    d->lookupFree = reachedWithoutLookup(r);
    if (d->lookupFree)
        d->attach();
    d->heartbeat.start();
}

void ToolkitWatch::disarm() {
    d->heartbeat.stop();
    if (Private::armed == d.get()) {
        Private::armed = nullptr;
        t_ownNameAnswered = false;
    }
}

bool ToolkitWatch::tripped() const {
    return d->tripped;
}

void ToolkitWatch::allowStandstill(std::chrono::milliseconds longest) {
    d->standstillUntil = std::chrono::steady_clock::now() + longest;
}

} // namespace zelvur

// libcups' gethostbyname(), interposed: every program of the print path exports this
// symbol (print/CMakeLists.txt), so that libcups, loaded later, binds to it before the
// C library's. Every name but the machine's own on an armed window thread goes to the
// C library's as before. tests/e2e/tst_toolkitwatch.cpp fails when the window waits
// on the resolver again.
extern "C" hostent *gethostbyname(const char *name) {
    if (zelvur::t_ownNameAnswered && zelvur::OwnName::isOwn(name))
        return zelvur::OwnName::get().entry();
    using Lookup = hostent *(*)(const char *);
    static const auto next = reinterpret_cast<Lookup>(dlsym(RTLD_NEXT, "gethostbyname"));
    if (!next) {
        h_errno = NO_RECOVERY;
        return nullptr;
    }
    return next(name);
}
