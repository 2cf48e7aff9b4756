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

} // namespace

QString queueProblem(const QString &name) {
    const QString queue = name.section(u'/', 0, 0);
    const QString instance = name.section(u'/', 1);
    cups_dest_t *dest =
        cupsGetNamedDest(CUPS_HTTP_DEFAULT, queue.toLocal8Bit().constData(),
                         instance.isEmpty() ? nullptr : instance.toLocal8Bit().constData());
    if (dest) {
        cupsFreeDests(1, dest);
        if (succeeded(cupsLastError()))
            return {};
    }
    const ipp_status_t status = cupsLastError();
    // A lookup that found nothing without a failed request: the queue is unknown.
    return succeeded(status) ? reasonFor(IPP_STATUS_ERROR_NOT_FOUND) : reasonFor(status);
}

QString handoverProblem() {
    const ipp_status_t status = cupsLastError();
    return succeeded(status) ? QString() : reasonFor(status);
}

} // namespace zelvur::cups
