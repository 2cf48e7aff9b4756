#pragma once

#include "cupsanswers.h"
#include "cupsclient.h"
#include "cupslibrary.h"
#include "cupsrequests.h"
#include "cupsserver.h"

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

class QObject;

namespace zelvur::cups::detail {

struct PasswordCallback {
    cups_password_cb2_t callback = nullptr;
    void *data = nullptr;
};

// The callback that setPasswordCallback set last.
PasswordCallback currentPasswordCallback();

// What an exchange's worker and its client share. The worker posts its result to
// `receiver` while it holds the mutex, and the client clears `receiver` under the same
// mutex once nobody waits any more. The worker holds its own share, so nothing that it
// touches is destroyed under it.
struct Shared {
    std::mutex mutex;
    QObject *receiver = nullptr;
    bool running = true;                            // the worker has not ended yet
    bool released = false;                          // the client has let go of the exchange
    std::function<void(Failure, Progress)> arrived; // called on the receiver's thread
    std::function<void()> resumed;                  // the password callback has returned
    Progress progress;
    std::chrono::steady_clock::time_point deadline;
    std::chrono::milliseconds limit{};
    bool typedGiven = false; // the person typed a password for this exchange
    bool prompting = false;
    std::chrono::steady_clock::time_point promptSince;
    PasswordCallback password;
    // libcups reads it as a plain int (httpAddrConnect2); written here atomically.
    int cancel = 0;

    bool cancelled();

    // The client lets go: the worker is to end, and nothing it posts arrives.
    void release();

    // The worker ends.
    void ended();

    // Runs `call` on the receiver's thread, if anyone still waits.
    void post(std::function<void()> call);

    // The scheduler refused a password: once the person has typed one, its verdict on
    // each request that carries it is waited for afresh (libcups sends a refused
    // password once more before it asks again, and PAM pauses after each refusal).
    void refused();

    int remainingMs();
};

// Runs the exchange of `requests` on a thread of its own, which posts what became of it
// to `shared.arrived` and then ends.
void startWorker(const Lib &lib, std::shared_ptr<Shared> shared, Server server, Context context,
                 Requests requests);

// Workers whose client has let go of their exchange but that are still inside libcups
// (a server that never stops sending header lines keeps one there).
int lingeringWorkers();

} // namespace zelvur::cups::detail
