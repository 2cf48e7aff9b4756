#include "cupsqueue.h"

#include <cups/cups.h>

using namespace Qt::StringLiterals;

namespace zelvur::cups {

namespace {

QString reasonFor(ipp_status_t status) {
    switch (status) {
    case IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS:
        return u"Skrivaren tar inte emot jobb just nu"_s;
    case IPP_STATUS_ERROR_NOT_FOUND:
    case IPP_STATUS_ERROR_GONE:
        return u"Skrivaren finns inte längre"_s;
    case IPP_STATUS_ERROR_SERVICE_UNAVAILABLE:
        return u"Utskriftssystemet svarar inte"_s;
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
            QString::fromUtf8(cupsLastErrorString()));
    }
}

bool succeeded(ipp_status_t status) {
    return status <= IPP_STATUS_OK_EVENTS_COMPLETE;
}

// Whether the scheduler answers a request it always answers. libcups reports a
// scheduler that is not there in several ways (a queue "not found", an internal
// error), so a failure is put to this test before it is named.
bool schedulerAnswers() {
    ippDelete(cupsDoRequest(CUPS_HTTP_DEFAULT, ippNewRequest(IPP_OP_CUPS_GET_DEFAULT), "/"));
    const ipp_status_t status = cupsLastError();
    return status != IPP_STATUS_ERROR_SERVICE_UNAVAILABLE && status != IPP_STATUS_ERROR_INTERNAL;
}

// The reason for `status`, which the last request gave.
QString failureReason(ipp_status_t status) {
    const QString reason = reasonFor(status);
    return schedulerAnswers() ? reason : u"Utskriftssystemet svarar inte"_s;
}

} // namespace

QString queueProblem(const QString &name) {
    const QString queue = name.section(u'/', 0, 0);
    const QString instance = name.section(u'/', 1);
    cups_dest_t *dest =
        cupsGetNamedDest(CUPS_HTTP_DEFAULT, queue.toLocal8Bit().constData(),
                         instance.isEmpty() ? nullptr : instance.toLocal8Bit().constData());
    if (dest) {
        cupsFreeDests(1, dest);
        return {};
    }
    const ipp_status_t status = cupsLastError();
    return failureReason(succeeded(status) ? IPP_STATUS_ERROR_NOT_FOUND : status);
}

QString handoverProblem() {
    const ipp_status_t status = cupsLastError();
    return succeeded(status) ? QString() : failureReason(status);
}

} // namespace zelvur::cups
