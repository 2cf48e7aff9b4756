#include "cupsqueue.h"

#include <cups/cups.h>
#include <dlfcn.h>

using namespace Qt::StringLiterals;

namespace zelvur::cups {

namespace {

// libcups and the eighteen libraries it pulls in (GnuTLS, Kerberos, Avahi ...) are
// opened at the first question rather than at start-up: they cost the program
// about 3.5 MB and 4 ms before its window shows, and are only needed once a
// receipt goes to a queue. By then Qt's CUPS print plugin has opened the same
// libcups.so.2, so the status that these calls read is the one its requests left.
// The functions are looked up in the global scope, as the linker would bind them.
struct LibCups {
    decltype(&::cupsGetNamedDest) getNamedDest = nullptr;
    decltype(&::cupsFreeDests) freeDests = nullptr;
    decltype(&::cupsLastError) lastError = nullptr;
    decltype(&::cupsLastErrorString) lastErrorString = nullptr;
    decltype(&::cupsDoRequest) doRequest = nullptr;
    decltype(&::ippNewRequest) newRequest = nullptr;
    decltype(&::ippDelete) deleteIpp = nullptr;

    bool loaded() const {
        return getNamedDest && freeDests && lastError && lastErrorString && doRequest &&
               newRequest && deleteIpp;
    }
};

template <typename F> void resolve(F &function, const char *name) {
    function = reinterpret_cast<F>(dlsym(RTLD_DEFAULT, name));
}

// Null when there is no libcups: then there is no print system either.
const LibCups *libCups() {
    static const LibCups *const lib = []() -> const LibCups * {
        // Never closed: Qt's print plugin holds it open as well.
        if (!dlopen("libcups.so.2", RTLD_NOW | RTLD_GLOBAL))
            return nullptr;
        static LibCups functions;
        resolve(functions.getNamedDest, "cupsGetNamedDest");
        resolve(functions.freeDests, "cupsFreeDests");
        resolve(functions.lastError, "cupsLastError");
        resolve(functions.lastErrorString, "cupsLastErrorString");
        resolve(functions.doRequest, "cupsDoRequest");
        resolve(functions.newRequest, "ippNewRequest");
        resolve(functions.deleteIpp, "ippDelete");
        return functions.loaded() ? &functions : nullptr;
    }();
    return lib;
}

const QString NoPrintSystem = u"Utskriftssystemet svarar inte"_s;

QString reasonFor(const LibCups &lib, ipp_status_t status) {
    switch (status) {
    case IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS:
        return u"Skrivaren tar inte emot jobb just nu"_s;
    case IPP_STATUS_ERROR_NOT_FOUND:
    case IPP_STATUS_ERROR_GONE:
        return u"Skrivaren finns inte längre"_s;
    case IPP_STATUS_ERROR_SERVICE_UNAVAILABLE:
        return NoPrintSystem;
    case IPP_STATUS_ERROR_FORBIDDEN:
    case IPP_STATUS_ERROR_NOT_AUTHENTICATED:
    case IPP_STATUS_ERROR_NOT_AUTHORIZED:
    case IPP_STATUS_ERROR_CUPS_AUTHENTICATION_CANCELED:
        return u"Du har inte behörighet att skriva ut på skrivaren"_s;
    case IPP_STATUS_ERROR_BUSY:
    case IPP_STATUS_ERROR_TEMPORARY:
    case IPP_STATUS_ERROR_TOO_MANY_JOBS:
        return u"Skrivaren är upptagen, försök igen om en stund"_s;
    default:
        return u"Utskriftssystemet tog inte emot kvittot (%1)"_s.arg(
            QString::fromUtf8(lib.lastErrorString()));
    }
}

bool succeeded(ipp_status_t status) {
    return status <= IPP_STATUS_OK_EVENTS_COMPLETE;
}

// Whether the scheduler answers a request it always answers. libcups reports a
// scheduler that is not there in several ways (a queue "not found", an internal
// error), so a failure is put to this test before it is named.
bool schedulerAnswers(const LibCups &lib) {
    lib.deleteIpp(lib.doRequest(CUPS_HTTP_DEFAULT, lib.newRequest(IPP_OP_CUPS_GET_DEFAULT), "/"));
    const ipp_status_t status = lib.lastError();
    return status != IPP_STATUS_ERROR_SERVICE_UNAVAILABLE && status != IPP_STATUS_ERROR_INTERNAL;
}

// The reason for `status`, which the last request gave.
QString failureReason(const LibCups &lib, ipp_status_t status) {
    const QString reason = reasonFor(lib, status);
    return schedulerAnswers(lib) ? reason : NoPrintSystem;
}

} // namespace

QString queueProblem(const QString &name) {
    const LibCups *lib = libCups();
    if (!lib)
        return NoPrintSystem;
    const QString queue = name.section(u'/', 0, 0);
    const QString instance = name.section(u'/', 1);
    cups_dest_t *dest =
        lib->getNamedDest(CUPS_HTTP_DEFAULT, queue.toLocal8Bit().constData(),
                          instance.isEmpty() ? nullptr : instance.toLocal8Bit().constData());
    if (dest) {
        lib->freeDests(1, dest);
        return {};
    }
    const ipp_status_t status = lib->lastError();
    return failureReason(*lib, succeeded(status) ? IPP_STATUS_ERROR_NOT_FOUND : status);
}

QString handoverProblem() {
    const LibCups *lib = libCups();
    if (!lib)
        return NoPrintSystem;
    const ipp_status_t status = lib->lastError();
    return succeeded(status) ? QString() : failureReason(*lib, status);
}

} // namespace zelvur::cups
