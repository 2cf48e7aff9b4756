#pragma once

#include "cupsclient.h"
#include "cupslibrary.h"
#include "cupsserver.h"

#include <functional>

namespace zelvur::cups::detail {

// The addresses of the server's host, as httpConnect2 takes them, to be freed with
// httpAddrFreeList; Absent where the name has none. A local socket, "localhost" and a
// literal address are listed by libcups at once. A host name is looked up on a thread of
// its own, which an exchange that needs the same name and port waits for too, and which
// is left behind once `cancelled` says so (Silent); no more than LookupsAtOnce names are
// looked up at once (one more ends Silent at once), and a name service that did not
// answer (EAI_AGAIN) ends Silent.
Failure lookUp(const Lib &lib, const Server &server, const std::function<bool()> &cancelled,
               http_addrlist_t *&addresses);

} // namespace zelvur::cups::detail
