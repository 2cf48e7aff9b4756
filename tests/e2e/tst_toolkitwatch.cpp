// The toolkit watch against a real scheduler (the private one of with-cups.sh), stopped
// with SIGSTOP while the toolkit waits on it: the toolkit's own requests on the window's
// thread, and Qt's real printer dialog, offscreen, as a person uses it. The same
// scheduler behind a slow link (a local proxy that hands each answer on in pieces over
// seconds): nothing is cut and every queue is listed. And against a small fake print
// system on a local socket that answers 401 to every request: the toolkit's password
// prompt never shows.
#include "credentials.h"
#include "printerdialog.h"
#include "printmessages.h"
#include "scriptedprompt.h"
#include "toolkitwatch.h"
#include "windowfixture.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <arpa/inet.h>
#include <cups/cups.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

using namespace zelvur;
using namespace zelvur::testsupport;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

constexpr auto Silence = 1000ms;
// How long a scheduler that is stopped stays stopped at most: far beyond any wait that
// the watch ends, so that a wait ended by the scheduler going on shows as a failure.
constexpr auto StoppedFor = 30s;

// Sends SIGCONT to a stopped scheduler after `after`, unless told first: a watch that
// does not cut a request then makes the test fail, not hang.
class Resumer {
public:
    Resumer(pid_t scheduler, std::chrono::milliseconds after)
        : m_thread([this, scheduler, after] {
            std::unique_lock hold(m_lock);
            if (!m_wake.wait_for(hold, after, [this] { return m_done; }))
                m_fired = true;
            ::kill(scheduler, SIGCONT);
        }) {}
    ~Resumer() {
        {
            const std::lock_guard hold(m_lock);
            m_done = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    // Whether the scheduler was let go on because the time passed.
    bool fired() {
        const std::lock_guard hold(m_lock);
        return m_fired;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_done = false;
    bool m_fired = false;
    std::thread m_thread;
};

// A slow link to the scheduler on `upstream`: a local socket whose connections are
// passed on to it, the requests at once, each answer held and handed on in `pieces`
// pieces, one every `gap` (the first 512 bytes at least, so that a status line and
// its header come whole), so that the answer takes pieces × gap while no gap is
// silent for as long as the watch's silence.
class SlowLink {
public:
    SlowLink(QByteArray upstream, int pieces, std::chrono::milliseconds gap)
        : m_upstream(std::move(upstream))
        , m_pieces(pieces)
        , m_gap(gap) {
        path = QFile::encodeName(m_dir.filePath(u"slow.sock"_s));
        m_listener = listenOn(path);
        if (m_listener >= 0 && ::pipe(m_stop) == 0)
            m_thread = std::thread([this] { serve(); });
    }
    ~SlowLink() {
        if (m_thread.joinable()) {
            (void)!::write(m_stop[1], "x", 1);
            m_thread.join();
        }
        for (int fd : {m_listener, m_stop[0], m_stop[1]})
            if (fd >= 0)
                ::close(fd);
    }
    bool listening() const { return m_thread.joinable(); }

    QByteArray path;
    // Answers handed on in more than one piece.
    std::atomic<int> spread{0};

private:
    using Clock = std::chrono::steady_clock;
    struct Link {
        int client = -1;
        int server = -1;
        QByteArray held;     // of the answer, not yet handed on
        int piecesLeft = 0;  // of the answer being handed on
        int piecesGiven = 0; // of the answer being handed on
        Clock::time_point next;
    };

    static int listenOn(const QByteArray &path) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (path.size() >= qsizetype(sizeof address.sun_path))
            return -1;
        qstrcpy(address.sun_path, path.constData());
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (fd >= 0 && (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
                        ::listen(fd, 64) != 0)) {
            ::close(fd);
            return -1;
        }
        return fd;
    }
    int connectUpstream() const {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        qstrncpy(address.sun_path, m_upstream.constData(), sizeof address.sun_path);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
            ::close(fd);
            return -1;
        }
        return fd;
    }

    void serve() {
        std::vector<Link> links;
        for (;;) {
            std::vector<pollfd> fds{{m_stop[0], POLLIN, 0}, {m_listener, POLLIN, 0}};
            int timeout = -1;
            const Clock::time_point now = Clock::now();
            for (const Link &link : links) {
                fds.push_back({link.client, POLLIN, 0});
                fds.push_back({link.server, POLLIN, 0});
                if (link.piecesLeft > 0) {
                    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(link.next - now);
                    timeout = timeout < 0
                                  ? int(std::max<qint64>(0, wait.count()))
                                  : std::min(timeout, int(std::max<qint64>(0, wait.count())));
                }
            }
            if (::poll(fds.data(), fds.size(), timeout) < 0)
                return;
            if (fds[0].revents)
                break;
            // The links that were polled; one accepted below is polled from the next turn.
            const size_t polled = links.size();
            if (fds[1].revents & POLLIN) {
                const int client = ::accept(m_listener, nullptr, nullptr);
                const int server = client >= 0 ? connectUpstream() : -1;
                if (server >= 0)
                    links.push_back({client, server, {}, 0, 0, {}});
                else if (client >= 0)
                    ::close(client);
            }
            for (size_t i = 0; i < polled; ++i) {
                Link &link = links[i];
                if (fds[2 + 2 * i].revents && !pass(link.client, link.server))
                    link.client = -1;
                if (link.client >= 0 && fds[3 + 2 * i].revents && !hold(link))
                    link.client = -1;
                if (link.client >= 0)
                    handOn(link);
            }
            std::erase_if(links, [](Link &link) {
                if (link.client >= 0)
                    return false;
                ::close(link.server);
                return true;
            });
        }
        for (const Link &link : links) {
            ::close(link.client);
            ::close(link.server);
        }
    }

    // The request, at once. False once the client has gone.
    static bool pass(int from, int to) {
        char buffer[16384];
        const ssize_t got = ::read(from, buffer, sizeof buffer);
        if (got <= 0) {
            ::close(from);
            return false;
        }
        return ::send(to, buffer, size_t(got), MSG_NOSIGNAL) == got;
    }

    // The answer, held; the first bytes of an answer begin its pieces. False once the
    // scheduler has gone.
    bool hold(Link &link) {
        char buffer[16384];
        const ssize_t got = ::read(link.server, buffer, sizeof buffer);
        if (got <= 0) {
            ::close(link.client);
            return false;
        }
        link.held.append(buffer, got);
        if (link.piecesLeft == 0) {
            link.piecesLeft = m_pieces;
            link.piecesGiven = 0;
            link.next = Clock::now() + m_gap;
        }
        return true;
    }

    void handOn(Link &link) {
        if (link.piecesLeft == 0 || Clock::now() < link.next)
            return;
        const qsizetype share = (link.held.size() + link.piecesLeft - 1) / link.piecesLeft;
        const qsizetype size = link.piecesLeft == 1
                                   ? link.held.size()
                                   : std::min(link.held.size(), std::max<qsizetype>(512, share));
        if (size > 0 &&
            ::send(link.client, link.held.constData(), size_t(size), MSG_NOSIGNAL) > 0) {
            link.held.remove(0, size);
            if (++link.piecesGiven == 2)
                ++spread;
        }
        // An answer handed on whole ends its pieces; what comes later begins new ones.
        link.piecesLeft = link.held.isEmpty() ? 0 : link.piecesLeft - 1;
        link.next = Clock::now() + m_gap;
    }

    QTemporaryDir m_dir;
    const QByteArray m_upstream;
    const int m_pieces;
    const std::chrono::milliseconds m_gap;
    int m_listener = -1;
    int m_stop[2] = {-1, -1};
    std::thread m_thread;
};

// Answers every HTTP request on a local socket with 401 and a Basic challenge.
class RefusingPrintSystem {
public:
    RefusingPrintSystem() {
        path = QFile::encodeName(m_dir.filePath(u"401.sock"_s));
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (!m_dir.isValid() || path.size() >= qsizetype(sizeof address.sun_path))
            return;
        qstrcpy(address.sun_path, path.constData());
        m_listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (m_listener < 0 ||
            ::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
            ::listen(m_listener, 64) != 0 || ::pipe(m_stop) != 0)
            return;
        m_thread = std::thread([this] { serve(); });
    }
    ~RefusingPrintSystem() {
        if (m_thread.joinable()) {
            (void)!::write(m_stop[1], "x", 1);
            m_thread.join();
        }
        for (int fd : {m_listener, m_stop[0], m_stop[1]})
            if (fd >= 0)
                ::close(fd);
    }
    bool listening() const { return m_thread.joinable(); }

    QByteArray path;
    std::atomic<int> refused{0};

private:
    struct Client {
        int fd;
        QByteArray pending;
    };

    void serve() {
        std::vector<Client> clients;
        for (;;) {
            std::vector<pollfd> fds{{m_stop[0], POLLIN, 0}, {m_listener, POLLIN, 0}};
            for (const Client &client : clients)
                fds.push_back({client.fd, POLLIN, 0});
            if (::poll(fds.data(), fds.size(), -1) < 0)
                return;
            if (fds[0].revents)
                break;
            if (fds[1].revents & POLLIN) {
                const int fd = ::accept(m_listener, nullptr, nullptr);
                if (fd >= 0)
                    clients.push_back({fd, {}});
            }
            for (size_t i = 2; i < fds.size(); ++i) {
                if (!fds[i].revents)
                    continue;
                Client &client = clients[i - 2];
                char buffer[4096];
                const ssize_t got = ::read(client.fd, buffer, sizeof buffer);
                if (got <= 0) {
                    ::close(client.fd);
                    client.fd = -1;
                    continue;
                }
                client.pending.append(buffer, got);
                answer(client);
            }
            std::erase_if(clients, [](const Client &client) { return client.fd < 0; });
        }
        for (const Client &client : clients)
            ::close(client.fd);
    }

    // Each whole request (its header and the body that its length names) gets a 401.
    void answer(Client &client) {
        for (;;) {
            const qsizetype end = client.pending.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            qsizetype length = 0;
            for (const QByteArray &line : client.pending.left(end).split('\n')) {
                if (line.toLower().startsWith("content-length:"))
                    length = line.mid(15).trimmed().toLongLong();
            }
            if (client.pending.size() < end + 4 + length)
                return;
            client.pending.remove(0, end + 4 + length);
            static constexpr char Refusal[] = "HTTP/1.1 401 Unauthorized\r\n"
                                              "WWW-Authenticate: Basic realm=\"CUPS\"\r\n"
                                              "Content-Length: 0\r\n\r\n";
            if (::send(client.fd, Refusal, sizeof Refusal - 1, MSG_NOSIGNAL) < 0)
                return;
            ++refused;
        }
    }

    QTemporaryDir m_dir;
    int m_listener = -1;
    int m_stop[2] = {-1, -1};
    std::thread m_thread;
};

QPushButton *okButton(QDialog *dialog) {
    auto *buttons = dialog->findChild<QDialogButtonBox *>();
    return buttons ? buttons->button(QDialogButtonBox::Ok) : nullptr;
}

bool schedulerAnswers() {
    QProcess lpstat;
    lpstat.start(u"lpstat"_s, {u"-r"_s});
    return lpstat.waitForFinished(10000) && lpstat.exitCode() == 0 &&
           lpstat.readAllStandardOutput().contains("is running");
}

// How long Qt's dialog takes to show, from the watch's arming on: the toolkit's
// printer and the dialog's own requests, each printer's PPD among them.
qint64 msUntilTheDialogShows() {
    ToolkitWatch watch(Silence);
    QElapsedTimer clock;
    clock.start();
    watch.arm();
    qint64 shown = -1;
    const ModalWatch user([&](QWidget *modal) {
        auto *dialog = qobject_cast<QPrintDialog *>(modal);
        if (!dialog)
            return false;
        shown = clock.elapsed();
        dialog->reject();
        return true;
    });
    QPrinter printer(QPrinter::HighResolution);
    static_cast<void>(QtPrinterDialog(fileRefusalText).ShowPrinter(printer, nullptr));
    watch.disarm();
    return shown;
}

// The child of dialogShowsBesideASilentResolver, inside its namespaces: holds the
// resolver's port on loopback without ever answering, and prints how long the dialog
// took to show.
int resolverChild(int argc, char **argv) {
    QApplication app(argc, argv);
    const int silent = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(53);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (silent < 0 || ::bind(silent, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        std::printf("no port 53 on loopback\n");
        return 77;
    }
    std::printf("ms=%lld\n", msUntilTheDialogShows());
    std::fflush(stdout);
    // The lookup that the watch left behind may still wait on the resolver.
    std::_Exit(0);
}

} // namespace

class TestToolkitWatch : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    // First, while the toolkit's print support is not loaded yet: its loading is what
    // installs its prompt.
    void refusedRequestsShowNoPasswordPrompt();
    void requestOnTheWindowThreadEndsAfterTheSilence();
    void slowAnswerIsWaitedFor();
    void dialogListsTheQueuesOfASlowScheduler();
    void dialogWaitsEndAfterTheSilence_data();
    void dialogWaitsEndAfterTheSilence();
    void dialogShowsBesideASilentResolver();

private:
    pid_t m_cupsd = 0;
    QString m_queue;
    const QString m_other = u"Zelvur-Andra"_s;
};

void TestToolkitWatch::initTestCase() {
    m_cupsd = qEnvironmentVariableIntValue("ZELVUR_CUPSD_PID");
    m_queue = qEnvironmentVariable("ZELVUR_CUPS_QUEUE");
    if (m_cupsd <= 0 || m_queue.isEmpty())
        QSKIP("needs the private CUPS scheduler of tests/e2e/with-cups.sh");
    QProcess lpadmin;
    lpadmin.start(u"lpadmin"_s, {u"-p"_s, m_other, u"-E"_s, u"-v"_s, u"cups-pdf:/"_s, u"-P"_s,
                                 qEnvironmentVariable("ZELVUR_CUPS_PPD")});
    QVERIFY(lpadmin.waitForFinished(30000) && lpadmin.exitCode() == 0);
}

void TestToolkitWatch::init() {
    // Each case starts with a scheduler that answers, and the one of the environment.
    cupsSetServer(nullptr);
    QVERIFY(schedulerAnswers());
}

void TestToolkitWatch::cleanup() {
    ::kill(m_cupsd, SIGCONT);
    cupsSetServer(nullptr);
}

// The fake print system refuses every request for want of a password: the toolkit's
// printer, its dialog and its list of printers end without a prompt of the toolkit's,
// and ours is asked once.
void TestToolkitWatch::refusedRequestsShowNoPasswordPrompt() {
    RefusingPrintSystem refusing;
    QVERIFY(refusing.listening());
    cupsSetServer(refusing.path.constData());

    // Our prompt in place of the toolkit's, as the print run installs it: the person
    // clicks "Avbryt" at the first, and no other is asked in that print.
    testsupport::ScriptedPrompt person;
    cups::Credentials credentials(person);
    credentials.begin();
    credentials.installForToolkit();
    ToolkitWatch watch(Silence);
    watch.arm();
    QStringList prompts;
    const ModalWatch promptWatch(
        [&](QWidget *modal) {
            if (qobject_cast<QPrintDialog *>(modal))
                return false;
            prompts.append(modal->windowTitle());
            modal->close();
            return true;
        },
        ModalWatch::Each::Yes);
    const ModalWatch dialogWatch([](QWidget *modal) {
        auto *dialog = qobject_cast<QPrintDialog *>(modal);
        if (dialog)
            dialog->reject();
        return dialog != nullptr;
    });
    {
        QPrinter printer(QPrinter::HighResolution);
        QPrintDialog dialog(&printer);
        dialog.exec();
        static_cast<void>(QPrinterInfo::availablePrinterNames());
        static_cast<void>(QPrinterInfo::defaultPrinterName());
    }
    watch.disarm();

    QVERIFY2(refusing.refused > 0, "the toolkit never asked the fake print system");
    QVERIFY2(prompts.isEmpty(), qPrintable(prompts.join(u", "_s)));
    QCOMPARE(person.asked.size(), 1);
    QCOMPARE(person.waited, QList<bool>{true});
}

// The connection that the watch ends is the one that the toolkit's requests use: a
// request on libcups' default connection of this thread, as each of the toolkit's
// is, ends once the scheduler has been silent for the silence, while it is still
// stopped. (A libcups whose _cupsConnect() gave another connection leaves the request
// waiting until the scheduler goes on: this case fails.)
void TestToolkitWatch::requestOnTheWindowThreadEndsAfterTheSilence() {
    ToolkitWatch watch(Silence);
    watch.arm();
    QVERIFY(::kill(m_cupsd, SIGSTOP) == 0);
    qint64 waited = 0;
    bool resumedFirst = false;
    {
        Resumer resumer(m_cupsd, StoppedFor);
        QElapsedTimer clock;
        clock.start();
        cups_dest_t *dests = nullptr;
        const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
        waited = clock.elapsed();
        resumedFirst = resumer.fired();
        cupsFreeDests(count, dests);
    }
    QVERIFY(::kill(m_cupsd, SIGCONT) == 0);
    watch.disarm();
    qInfo("cupsGetDests2 against the stopped scheduler: %lld ms", waited);
    QVERIFY(watch.tripped());
    QVERIFY2(!resumedFirst, "the request waited until the scheduler went on");
    QVERIFY2(waited >= Silence.count(), qPrintable(QString::number(waited)));

    // Going again, the scheduler answers the toolkit on this thread as before.
    QVERIFY(schedulerAnswers());
    cups_dest_t *dests = nullptr;
    const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
    QVERIFY(cupsGetDest(m_other.toUtf8().constData(), nullptr, count, dests));
    cupsFreeDests(count, dests);
}

// A scheduler behind a slow link, each answer taking three seconds with half a second
// at most between two of its pieces: the toolkit's request waits for the whole answer,
// and both queues are listed.
void TestToolkitWatch::slowAnswerIsWaitedFor() {
    SlowLink link(qgetenv("CUPS_SERVER"), 6, 500ms);
    QVERIFY(link.listening());
    cupsSetServer(link.path.constData());
    ToolkitWatch watch(Silence);
    watch.arm();
    QElapsedTimer clock;
    clock.start();
    cups_dest_t *dests = nullptr;
    const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
    const qint64 waited = clock.elapsed();
    watch.disarm();
    qInfo("cupsGetDests2 over the slow link: %lld ms, %d answers in pieces", waited,
          link.spread.load());
    QVERIFY2(link.spread > 0, "no answer came in pieces");
    QVERIFY2(waited >= 3000, qPrintable(QString::number(waited)));
    QVERIFY(!watch.tripped());
    QVERIFY(cupsGetDest(m_queue.toUtf8().constData(), nullptr, count, dests));
    QVERIFY(cupsGetDest(m_other.toUtf8().constData(), nullptr, count, dests));
    cupsFreeDests(count, dests);
}

// Qt's dialog over a link on which each answer takes a second and a half: it offers
// both queues, and nothing was cut.
void TestToolkitWatch::dialogListsTheQueuesOfASlowScheduler() {
    SlowLink link(qgetenv("CUPS_SERVER"), 3, 500ms);
    QVERIFY(link.listening());
    cupsSetServer(link.path.constData());
    ToolkitWatch watch(Silence);
    watch.arm();
    QStringList offered;
    const ModalWatch user([&](QWidget *modal) {
        auto *dialog = qobject_cast<QPrintDialog *>(modal);
        if (!dialog)
            return false;
        if (auto *printers = dialog->findChild<QComboBox *>(u"printers"_s)) {
            for (int i = 0; i < printers->count(); ++i)
                offered.append(printers->itemText(i));
        }
        dialog->reject();
        return true;
    });
    QPrinter printer(QPrinter::HighResolution);
    static_cast<void>(QtPrinterDialog(fileRefusalText).ShowPrinter(printer, nullptr));
    watch.disarm();
    qInfo("offered %s, %d answers in pieces", qPrintable(offered.join(u", "_s)),
          link.spread.load());
    QVERIFY2(link.spread > 0, "no answer came in pieces");
    QVERIFY(!watch.tripped());
    QVERIFY2(offered.contains(m_queue) && offered.contains(m_other),
             qPrintable(offered.join(u", "_s)));
}

enum class Action { OtherPrinter, Properties, Accept };

void TestToolkitWatch::dialogWaitsEndAfterTheSilence_data() {
    QTest::addColumn<Action>("action");
    // The dialog asks the scheduler for the printer's options and paper.
    QTest::newRow("another printer") << Action::OtherPrinter;
    // The dialog fetches the printer's PPD before it shows its options.
    QTest::newRow("Egenskaper") << Action::Properties;
    // The dialog looks the chosen printer up again on accept.
    QTest::newRow("accept") << Action::Accept;
}

// The scheduler stops while Qt's dialog is open; each thing the person does next
// ends while the scheduler is still stopped, after the silence, and the dialog goes
// on. (Each of the toolkit's requests also waits libcups' own second for "100
// Continue", on which no watch is called: an action of three requests takes 4.2 s,
// the first request the second and the silence, each later one the second and the
// tenth of a second after a cut.)
void TestToolkitWatch::dialogWaitsEndAfterTheSilence() {
    QFETCH(Action, action);
    ToolkitWatch watch(Silence);
    watch.arm();
    QPrinter printer(QPrinter::HighResolution);
    QString failure;
    qint64 waited = -1;
    bool stopped = false;
    bool resumedFirst = false;
    QElapsedTimer clock;
    // The options dialog that "Egenskaper" opens: seen, then closed.
    const ModalWatch options(
        [&](QWidget *modal) {
            if (qobject_cast<QPrintDialog *>(modal) || !stopped)
                return false;
            if (waited < 0)
                waited = clock.elapsed();
            modal->close();
            return true;
        },
        ModalWatch::Each::Yes);
    const ModalWatch user([&](QWidget *modal) {
        auto *dialog = qobject_cast<QPrintDialog *>(modal);
        if (!dialog)
            return false;
        auto *printers = dialog->findChild<QComboBox *>(u"printers"_s);
        auto *properties = dialog->findChild<QPushButton *>(u"properties"_s);
        QPushButton *ok = okButton(dialog);
        const int other = printers ? printers->findText(m_other) : -1;
        if (!printers || !properties || !ok || other < 0 || printers->currentText() != m_queue) {
            failure = u"the dialog offers no %1 beside %2"_s.arg(m_other, m_queue);
            dialog->reject();
            return true;
        }
        stopped = ::kill(m_cupsd, SIGSTOP) == 0;
        Resumer resumer(m_cupsd, StoppedFor);
        clock.start();
        switch (action) {
        case Action::OtherPrinter:
            printers->setCurrentIndex(other);
            break;
        case Action::Properties:
            properties->click();
            break;
        case Action::Accept:
            ok->click();
            break;
        }
        if (waited < 0)
            waited = clock.elapsed();
        resumedFirst = resumer.fired();
        ::kill(m_cupsd, SIGCONT);
        if (dialog->isVisible())
            dialog->reject();
        return true;
    });
    static_cast<void>(QtPrinterDialog(fileRefusalText).ShowPrinter(printer, nullptr));
    watch.disarm();

    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QVERIFY(stopped);
    qInfo("waited %lld ms", waited);
    QVERIFY(watch.tripped());
    QVERIFY2(!resumedFirst, "the dialog waited until the scheduler went on");
    QVERIFY2(waited >= Silence.count(), qPrintable(QString::number(waited)));
}

// The machine's own name missing from /etc/hosts and a resolver that never answers, in
// a mount and network namespace of their own: the window does not wait on the
// resolver before the dialog shows (libcups looks that name up for each printer's
// PPD). Measured against the same child with the name in its hosts file.
void TestToolkitWatch::dialogShowsBesideASilentResolver() {
    if (::geteuid() != 0)
        QSKIP("a private mount namespace needs root");
    const QString unshare = QStandardPaths::findExecutable(u"unshare"_s);
    const QString ip = QStandardPaths::findExecutable(u"ip"_s);
    if (unshare.isEmpty() || ip.isEmpty())
        QSKIP("unshare or ip is not installed");
    for (const QString &file : {u"/etc/hosts"_s, u"/etc/resolv.conf"_s, u"/etc/nsswitch.conf"_s})
        if (!QFileInfo(file).isFile())
            QSKIP(qPrintable(file + u" is missing: nothing to bind over"_s));
    char own[256] = {};
    QVERIFY(::gethostname(own, sizeof own - 1) == 0 && own[0]);
    // Each lookup of the resolver waits this long.
    constexpr qint64 ResolverTimeoutMs = 5000;

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const auto write = [&](const QString &name, const QByteArray &text) {
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text);
    };
    write(u"hosts-without"_s, "127.0.0.1 localhost\n::1 localhost\n");
    write(u"hosts-with"_s, "127.0.0.1 localhost\n::1 localhost\n127.0.1.1 " + QByteArray(own) +
                               ".zelvur.test " + QByteArray(own) + "\n");
    write(u"resolv.conf"_s, "nameserver 127.0.0.1\noptions timeout:" +
                                QByteArray::number(ResolverTimeoutMs / 1000) + " attempts:1\n");
    write(u"nsswitch.conf"_s, "hosts: files dns\n");
    QVERIFY(QDir(dir.path()).mkdir(u"empty"_s));
    const auto childMs = [&](const QString &hosts) -> qint64 {
        const QString script =
            u"ip link set lo up && mount --bind \"$1\" /etc/hosts && "
            "mount --bind \"$2\" /etc/resolv.conf && mount --bind \"$3\" /etc/nsswitch.conf && "
            "{ [ ! -d /var/run/nscd ] || mount --bind \"$4\" /var/run/nscd; } && exec \"$5\""_s;
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"ZELVUR_RESOLVER_CHILD"_s, u"1"_s);
        child.setProcessEnvironment(environment);
        child.start(unshare, {u"--mount"_s, u"--net"_s, u"--propagation"_s, u"private"_s, u"sh"_s,
                              u"-c"_s, script, u"sh"_s, dir.filePath(hosts),
                              dir.filePath(u"resolv.conf"_s), dir.filePath(u"nsswitch.conf"_s),
                              dir.filePath(u"empty"_s), QCoreApplication::applicationFilePath()});
        if (!child.waitForFinished(120000) || child.exitCode() != 0)
            return -1;
        const QString output = QString::fromUtf8(child.readAllStandardOutput());
        for (const QString &line : output.split(u'\n', Qt::SkipEmptyParts))
            if (line.startsWith(u"ms="_s))
                return line.mid(3).toLongLong();
        return -1;
    };
    const qint64 floor = childMs(u"hosts-with"_s);
    const qint64 ms = childMs(u"hosts-without"_s);
    qInfo("the dialog showed after %lld ms, %lld ms with the name in the hosts file", ms, floor);
    QVERIFY2(floor >= 0 && ms >= 0, "a child did not show the dialog");
    QVERIFY2(ms < floor + ResolverTimeoutMs, qPrintable(QString::number(ms)));
}

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsSet("ZELVUR_RESOLVER_CHILD"))
        return resolverChild(argc, argv);
    QApplication app(argc, argv);
    TestToolkitWatch test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_toolkitwatch.moc"
