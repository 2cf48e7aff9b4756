#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

struct _http_s;

namespace zelvur::cups {

// What a print system that wants a password is asked about, and by whom.
struct PasswordQuestion {
    QString user;       // the user name proposed: the login name, or the one given before
    QString server;     // the scheduler's host, as libcups names it ("localhost" for a socket)
    QString queue;      // the queue the request is for; empty for the print system as a whole
    bool again = false; // the password given before was refused
};

struct PasswordAnswer {
    QString user;
    QByteArray password;
};

// The person's side of a password: shown and answered on the window's thread. Nothing
// in print/ shows anything; the window's own prompt implements this.
class PasswordPrompt {
public:
    using Answered = std::function<void(std::optional<PasswordAnswer>)>;
    virtual ~PasswordPrompt() = default;
    // Shows the question and returns at once; `answered` is called once, on the
    // window's thread, with the answer or (for "Avbryt") none.
    virtual void open(const PasswordQuestion &question, Answered answered) = 0;
    // Shows the question and waits for the answer: only for a request that the window's
    // thread itself waits on (the toolkit's dialog asks libcups synchronously there).
    virtual std::optional<PasswordAnswer> ask(const PasswordQuestion &question) = 0;
    // Ends an open question as if "Avbryt" had been clicked.
    virtual void close() = 0;
};

// libcups' password callback (cups_password_cb2_t) of this program, for every thread
// that asks the print system. Made on the window's thread, where its prompt shows:
//  - called on the window's thread (the toolkit's own requests), it shows the prompt
//    and waits for it there (the person's own click asked for the request);
//  - called on any other thread, it has the window's thread open the prompt, without
//    holding that thread, and waits on its own thread for the answer.
// Within one print (from begin() to end()) the person is asked once: a later connection
// of the same print to the same server (the job, after the toolkit's dialog) is given
// the same answer (a kept answer; one the person types is told to the exchange with
// cups::passwordTypedHere, whose limit then starts afresh). A connection is asked again
// once when the password was refused;
// libcups asking a third time ends the print as a wrong password. "Avbryt" ends it with
// no further question. The user name given is set for the calling thread (cupsSetUser)
// before the password is returned, which is how libcups builds its Basic answer. The
// password is kept in memory only until the print ends (wiped then), and in a buffer of
// the calling thread until libcups has copied it; it is never logged.
class Credentials {
public:
    enum class Verdict {
        None,          // no password asked, or one given and not yet refused
        Cancelled,     // the person clicked "Avbryt"
        WrongPassword, // refused, and asked again: a refusal now is of the password
    };

    // Installs the callback for every exchange's worker thread (cups::setPasswordCallback).
    explicit Credentials(PasswordPrompt &prompt);
    // Closes an open prompt; threads still waiting are answered with no password, and
    // later calls of the callback answer none.
    ~Credentials();

    Credentials(const Credentials &) = delete;
    Credentials &operator=(const Credentials &) = delete;

    // For cupsSetPasswordCB2 on any thread: the callback and its data.
    using Callback = const char *(*)(const char *, _http_s *, const char *, const char *, void *);
    static Callback callback();
    // Whether this thread shows a prompt from inside a request of libcups' own: its
    // event loop turns in the prompt, while libcups' connection of the thread is in the
    // middle of that request and must be left alone.
    static bool askingOnThisThread();
    void *callbackData() const;

    // Installs the callback for the toolkit's requests on the window's thread. The
    // toolkit's print support installs a prompt of its own (in English) there when it
    // loads, so it is loaded first, with no request reaching a scheduler. To be called
    // before the toolkit's first printer, and before libcups has a connection on this
    // thread (it closes that).
    void installForToolkit();

    // A print begins: the counts and the verdict start afresh.
    void begin();
    // A print has ended: the password it was given is wiped.
    void end();
    // Of the print since begin().
    Verdict verdict() const;

    // Called on the window's thread when a prompt opens (true) and closes (false):
    // the person is typing, and no answer limit runs meanwhile.
    void setPromptObserver(std::function<void(bool)> observer);
    bool promptOpen() const;

    // What the callback does once libcups has named its request; the callback itself
    // only adds libcups' own parts (the host, the user of the calling thread). `key`
    // stands for the connection. For tests.
    std::optional<PasswordAnswer> obtain(const void *key, PasswordQuestion question,
                                         const QString &resource);

    // Wipes the password that the callback last returned on this thread. libcups has
    // its own copy by the time a request returns.
    static void forgetOnThisThread();

    struct Core;

private:
    std::shared_ptr<Core> d;
};

} // namespace zelvur::cups
