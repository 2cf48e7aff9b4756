/*
 * Turns a server into the address list a connection is made from, so that a slow name service
 * cannot hold up an exchange that has been cancelled. Sockets, localhost and literal addresses go
 * straight to libcups; other names go to a detached thread that fills a shared Lookup, while
 * callers wait on its condition variable. One mutex guards the map of lookups and their results.
 * Each waiter takes its own copy of the list, and the original goes with the last holder of the
 * Lookup.
 */
#include "cupslookup.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

using namespace Qt::StringLiterals;

namespace zelvur::cups::detail {

namespace {

// Name lookups in flight, one for each name and port. A lookup's thread is left behind
// when nobody waits for it any more; it ends when the name service answers.
struct Lookup {
    const Lib *lib = nullptr;
    bool finished = false;
    bool noAnswer = false;            // the name service did not answer (EAI_AGAIN)
    http_addrlist_t *found = nullptr; // freed with the lookup
    std::condition_variable done;
    ~Lookup() {
        if (found)
            lib->httpAddrFreeList(found);
    }
};
std::mutex lookupsMutex;
std::map<std::string, std::shared_ptr<Lookup>> lookups;

// getaddrinfo's answer as libcups lists addresses.
http_addrlist_t *addressList(const addrinfo *found) {
    http_addrlist_t *first = nullptr;
    // The link to fill next: first itself, then the next field of the last entry, which keeps
    // getaddrinfo's order.
    http_addrlist_t **next = &first;
    for (const addrinfo *entry = found; entry; entry = entry->ai_next) {
        // A longer address would overrun the destination of the memcpy below.
        if (entry->ai_addrlen > sizeof(http_addr_t))
            continue;
        // Allocated as libcups allocates its lists, so that httpAddrFreeList frees it.
        auto *address = static_cast<http_addrlist_t *>(std::calloc(1, sizeof(http_addrlist_t)));
        if (!address)
            break;
        std::memcpy(&address->addr, entry->ai_addr, entry->ai_addrlen);
        *next = address;
        next = &address->next;
    }
    return first;
}

void lookUpOnItsOwn(std::shared_ptr<Lookup> lookup, std::string key, QByteArray host,
                    QByteArray port) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    const int status = getaddrinfo(host.constData(), port.constData(), &hints, &found);
    http_addrlist_t *list = status == 0 ? addressList(found) : nullptr;
    if (found)
        freeaddrinfo(found);
    // Taken only now, since getaddrinfo may block for long and other lookups need the mutex
    // meanwhile.
    const std::lock_guard lock(lookupsMutex);
    lookup->finished = true;
    lookup->noAnswer = status == EAI_AGAIN;
    lookup->found = list;
    // Once the entry is gone, the next caller starts a fresh lookup: a result is shared by those
    // waiting for it, not cached.
    const auto entry = lookups.find(key);
    if (entry != lookups.end() && entry->second == lookup)
        lookups.erase(entry);
    lookup->done.notify_all();
}

bool numeric(const QString &host) {
    const QByteArray text = host.toLatin1();
    // Room for either family: 16 bytes, of which an IPv4 address fills 4.
    in6_addr address{};
    return ::inet_pton(AF_INET, text.constData(), &address) == 1 ||
           ::inet_pton(AF_INET6, text.constData(), &address) == 1;
}

http_addrlist_t *copyOf(const http_addrlist_t *list) {
    http_addrlist_t *first = nullptr;
    http_addrlist_t **next = &first;
    for (; list; list = list->next) {
        auto *address = static_cast<http_addrlist_t *>(std::calloc(1, sizeof(http_addrlist_t)));
        if (!address)
            break;
        address->addr = list->addr;
        *next = address;
        next = &address->next;
    }
    return first;
}

} // namespace

Failure lookUp(const Lib &lib, const Server &server, const std::function<bool()> &cancelled,
               http_addrlist_t *&addresses) {
    const QByteArray port = QByteArray::number(server.port);
    if (!server.socketPath.isEmpty() ||
        server.host.compare(u"localhost"_s, Qt::CaseInsensitive) == 0 || numeric(server.host)) {
        // No name service is asked for these.
        addresses =
            lib.httpAddrGetList(server.hostForLibrary().constData(), AF_UNSPEC, port.constData());
        return addresses ? Failure::None : Failure::Absent;
    }
    const QByteArray host = server.host.toUtf8();
    const std::string key = host.toStdString() + ':' + port.toStdString();
    std::unique_lock lock(lookupsMutex);
    std::shared_ptr<Lookup> &slot = lookups[key];
    if (!slot) {
        // The empty slot made above is counted already: with a limit of 4, a fifth name makes the
        // size 5 and is taken out again.
        if (lookups.size() > std::size_t(LookupsAtOnce)) {
            lookups.erase(key);
            return Failure::Silent; // the name service has not answered the others
        }
        slot = std::make_shared<Lookup>();
        slot->lib = &lib;
        std::thread(lookUpOnItsOwn, slot, key, host, port).detach();
    }
    // A holder of its own, because the lookup's thread erases the map entry that slot refers to.
    const std::shared_ptr<Lookup> lookup = slot;
    while (!lookup->finished) {
        if (cancelled())
            return Failure::Silent;
        // Gives up the mutex while it waits, so the thread can store its result; the timeout
        // brings the cancelled check round again.
        lookup->done.wait_for(lock, PollInterval);
    }
    if (lookup->noAnswer)
        return Failure::Silent;
    addresses = copyOf(lookup->found);
    return addresses ? Failure::None : Failure::Absent;
}

} // namespace zelvur::cups::detail
