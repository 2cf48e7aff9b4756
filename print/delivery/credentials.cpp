#include "credentials.h"

#include "cupsclient.h"

#include <QMetaObject>
#include <QObject>
#include <QPrinterInfo>
#include <QTimer>

#include <cups/cups.h>
#include <dlfcn.h>
#include <string.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

using namespace Qt::StringLiterals;

namespace zelvur::cups {

namespace {

// The few libcups functions the callback needs, from the library that calls it.
struct Lib {
    decltype(&::cupsUser) user = nullptr;
    decltype(&::cupsSetUser) setUser = nullptr;
    decltype(&::cupsSetPasswordCB2) setPasswordCallback = nullptr;
    decltype(&::httpGetHostname) hostname = nullptr;
    decltype(&::cupsServer) server = nullptr;
    decltype(&::cupsSetServer) setServer = nullptr;
};

const Lib *lib() {
    static const std::optional<Lib> found = []() -> std::optional<Lib> {
        // Never closed: the toolkit's print support holds it open as well.
        void *cups = dlopen("libcups.so.2", RTLD_NOW | RTLD_GLOBAL);
        if (!cups)
            return std::nullopt;
        Lib l;
        l.user = reinterpret_cast<decltype(l.user)>(dlsym(cups, "cupsUser"));
        l.setUser = reinterpret_cast<decltype(l.setUser)>(dlsym(cups, "cupsSetUser"));
        l.setPasswordCallback =
            reinterpret_cast<decltype(l.setPasswordCallback)>(dlsym(cups, "cupsSetPasswordCB2"));
        l.hostname = reinterpret_cast<decltype(l.hostname)>(dlsym(cups, "httpGetHostname"));
        l.server = reinterpret_cast<decltype(l.server)>(dlsym(cups, "cupsServer"));
        l.setServer = reinterpret_cast<decltype(l.setServer)>(dlsym(cups, "cupsSetServer"));
        if (!l.user || !l.setUser || !l.setPasswordCallback || !l.hostname || !l.server ||
            !l.setServer)
            return std::nullopt;
        return l;
    }();
    return found ? &*found : nullptr;
}

// The password last returned on this thread: libcups copies it into its connection
// as soon as the callback returns ("user:password", at most 255 bytes in all).
struct Given {
    std::array<char, 256> bytes{};
    void wipe() { explicit_bzero(bytes.data(), bytes.size()); }
    ~Given() { wipe(); }
};
thread_local Given given;

// Prompts open on this thread from inside libcups' own call: the thread's libcups
// connection is then in the middle of a request.
thread_local int t_askingHere = 0;

// The queue that a request's resource names: "/printers/NAME", "/printers/NAME.ppd",
// "/classes/NAME"; none for the print system as a whole.
QString queueOf(const QString &resource) {
    for (const QString &prefix : {u"/printers/"_s, u"/classes/"_s}) {
        if (!resource.startsWith(prefix))
            continue;
        QString queue = resource.mid(prefix.size()).section(u'/', 0, 0).section(u'?', 0, 0);
        if (queue.endsWith(u".ppd"_s))
            queue.chop(4);
        return queue;
    }
    return {};
}

} // namespace

struct Credentials::Core {
    explicit Core(PasswordPrompt &prompt)
        : prompt(prompt)
        , windowThread(std::this_thread::get_id()) {}

    // A question of another thread, waiting for the window's thread to show it.
    struct Waiting {
        PasswordQuestion question;
        std::optional<PasswordAnswer> answer;
        bool done = false;
    };

    std::optional<PasswordAnswer> obtain(const void *key, PasswordQuestion question,
                                         const QString &resource) {
        question.queue = queueOf(resource);
        {
            const std::lock_guard hold(lock);
            if (closed || verdict != Verdict::None)
                return std::nullopt;
            int &asked = askedOf[key];
            if (asked >= 2) {
                verdict = Verdict::WrongPassword;
                return std::nullopt;
            }
            question.again = asked++ == 1;
            // A new connection of the same print, to the same server: the person has
            // answered already (the toolkit's dialog, then the job).
            if (!question.again && accepted && accepted->first == question.server)
                return accepted->second;
        }
        std::optional<PasswordAnswer> answer = std::this_thread::get_id() == windowThread
                                                   ? askHere(question)
                                                   : askFromAnotherThread(question);
        // Typed just now: the exchange waits afresh for the scheduler's check of it.
        if (answer)
            passwordTypedHere();
        const std::lock_guard hold(lock);
        if (!answer && verdict == Verdict::None)
            verdict = Verdict::Cancelled;
        givenAgain = givenAgain || (answer && question.again);
        if (answer) {
            forget();
            accepted.emplace(question.server, *answer);
        }
        return answer;
    }

    // Under the lock: the password of the print wiped.
    void forget() {
        if (accepted)
            accepted->second.password.fill('\0');
        accepted.reset();
    }

    // On the window's thread, for a request that the thread itself waits on.
    std::optional<PasswordAnswer> askHere(const PasswordQuestion &question) {
        promptChanged(+1);
        ++t_askingHere;
        std::optional<PasswordAnswer> answer = prompt.ask(question);
        --t_askingHere;
        promptChanged(-1);
        return answer;
    }

    std::optional<PasswordAnswer> askFromAnotherThread(const PasswordQuestion &question) {
        auto waiting = std::make_shared<Waiting>();
        waiting->question = question;
        std::unique_lock hold(lock);
        if (closed || !context)
            return std::nullopt;
        queue.push_back(waiting);
        // The context lives until `closed` is set, under this lock.
        QMetaObject::invokeMethod(
            context, [this] { showNext(); }, Qt::QueuedConnection);
        answeredOne.wait(hold, [&] { return waiting->done; });
        return std::move(waiting->answer);
    }

    // On the window's thread: the next question waiting, one at a time.
    void showNext() {
        if (showing)
            return;
        std::shared_ptr<Waiting> next;
        {
            const std::lock_guard hold(lock);
            if (queue.empty())
                return;
            next = queue.front();
            queue.pop_front();
        }
        showing = true;
        {
            const std::lock_guard hold(lock);
            current = next;
        }
        promptChanged(+1);
        prompt.open(next->question, [this, next](std::optional<PasswordAnswer> answer) {
            showing = false;
            {
                const std::lock_guard hold(lock);
                current.reset();
                next->answer = std::move(answer);
                next->done = true;
            }
            answeredOne.notify_all();
            promptChanged(-1);
            if (context)
                QMetaObject::invokeMethod(
                    context, [this] { showNext(); }, Qt::QueuedConnection);
        });
    }

    // On the window's thread.
    void promptChanged(int change) {
        const bool wasOpen = openPrompts > 0;
        openPrompts += change;
        if (wasOpen != (openPrompts > 0) && observer)
            observer(openPrompts > 0);
    }

    void close() {
        {
            const std::lock_guard hold(lock);
            closed = true;
            forget();
        }
        if (showing)
            prompt.close();
        {
            const std::lock_guard hold(lock);
            // A prompt that went away unanswered (its window closed) leaves its thread
            // waiting: answered with none here.
            if (current)
                current->done = true;
            current.reset();
            for (const std::shared_ptr<Waiting> &waiting : queue)
                waiting->done = true;
            queue.clear();
        }
        answeredOne.notify_all();
    }

    PasswordPrompt &prompt;
    const std::thread::id windowThread;
    QObject *context = nullptr; // on the window's thread; owned by the Credentials

    std::mutex lock;
    std::condition_variable answeredOne;
    bool closed = false;
    std::deque<std::shared_ptr<Waiting>> queue;
    std::shared_ptr<Waiting> current;    // shown
    std::map<const void *, int> askedOf; // by connection, within the print
    Verdict verdict = Verdict::None;
    bool givenAgain = false; // a password given after one was refused, within the print
    // The last answer of the print and its server, until the print ends.
    std::optional<std::pair<QString, PasswordAnswer>> accepted;

    // On the window's thread only.
    bool showing = false;
    int openPrompts = 0;
    std::function<void(bool)> observer;
};

namespace {

// What every thread's callback reaches: the live credentials, if any. Never destroyed,
// for a thread left behind by its exchange may still ask after the window has gone.
struct Gate {
    std::mutex lock;
    std::weak_ptr<Credentials::Core> live;
};

Gate &gate() {
    static Gate *const theGate = new Gate;
    return *theGate;
}

const char *answerLibcups(const char *, http_t *http, const char *, const char *resource,
                          void *data) {
    given.wipe();
    std::shared_ptr<Credentials::Core> core;
    {
        Gate &g = *static_cast<Gate *>(data);
        const std::lock_guard hold(g.lock);
        core = g.live.lock();
    }
    const Lib *cups = lib();
    if (!core || !cups)
        return nullptr;
    PasswordQuestion question;
    question.user = QString::fromUtf8(cups->user());
    std::array<char, 256> host{};
    question.server =
        QString::fromUtf8(http ? cups->hostname(http, host.data(), int(host.size())) : "localhost");
    if (question.server.startsWith(u'/'))
        question.server = u"localhost"_s;
    std::optional<PasswordAnswer> answer =
        core->obtain(http, question, QString::fromUtf8(resource ? resource : ""));
    if (!answer)
        return nullptr;
    // libcups builds "user:password" from cupsUser() of this thread once this returns.
    const QByteArray user = (answer->user.isEmpty() ? question.user : answer->user).toUtf8();
    cups->setUser(user.constData());
    const qsizetype length = std::min<qsizetype>(answer->password.size(), given.bytes.size() - 1);
    std::memcpy(given.bytes.data(), answer->password.constData(), size_t(length));
    given.bytes[size_t(length)] = '\0';
    answer->password.fill('\0');
    if (std::this_thread::get_id() == core->windowThread && core->context) {
        // The window's thread turns its event loop again only after libcups has copied it.
        QTimer::singleShot(0, core->context, [] { given.wipe(); });
    }
    return given.bytes.data();
}

} // namespace

Credentials::Credentials(PasswordPrompt &prompt)
    : d(std::make_shared<Core>(prompt)) {
    d->context = new QObject;
    {
        const std::lock_guard hold(gate().lock);
        gate().live = d;
    }
    // Every exchange's worker thread asks through it.
    setPasswordCallback(callback(), callbackData());
}

Credentials::~Credentials() {
    {
        const std::lock_guard hold(gate().lock);
        if (gate().live.lock() == d)
            gate().live.reset();
    }
    QObject *context = d->context;
    {
        const std::lock_guard hold(d->lock);
        d->context = nullptr;
    }
    d->close();
    delete context;
}

Credentials::Callback Credentials::callback() {
    return &answerLibcups;
}

void *Credentials::callbackData() const {
    return &gate();
}

bool Credentials::askingOnThisThread() {
    return t_askingHere > 0;
}

void Credentials::installForToolkit() {
    const Lib *cups = lib();
    if (!cups)
        return;
    // Asking for the default printer's name loads the toolkit's print support, and with
    // it the toolkit's prompt. Meanwhile this thread's libcups is pointed at a socket
    // that cannot exist, so that the question reaches no scheduler (which might ask for
    // a password before ours is in place) and fails at once; then the scheduler of the
    // settings is this thread's again (the port was left as it was).
    const QByteArray server = cups->server();
    cups->setServer("/proc/self/zelvur-no-print-system");
    static_cast<void>(QPrinterInfo::defaultPrinterName());
    cups->setServer(server.constData());
    cups->setPasswordCallback(callback(), callbackData());
}

void Credentials::begin() {
    const std::lock_guard hold(d->lock);
    d->askedOf.clear();
    d->verdict = Verdict::None;
    d->givenAgain = false;
    d->forget();
}

void Credentials::end() {
    const std::lock_guard hold(d->lock);
    d->forget();
}

Credentials::Verdict Credentials::verdict() const {
    const std::lock_guard hold(d->lock);
    // A password given again and still refused: the exchange may end before libcups
    // asks a third time.
    if (d->verdict == Verdict::None && d->givenAgain)
        return Verdict::WrongPassword;
    return d->verdict;
}

void Credentials::setPromptObserver(std::function<void(bool)> observer) {
    d->observer = std::move(observer);
}

bool Credentials::promptOpen() const {
    return d->openPrompts > 0;
}

std::optional<PasswordAnswer> Credentials::obtain(const void *key, PasswordQuestion question,
                                                  const QString &resource) {
    return d->obtain(key, std::move(question), resource);
}

void Credentials::forgetOnThisThread() {
    given.wipe();
}

} // namespace zelvur::cups
