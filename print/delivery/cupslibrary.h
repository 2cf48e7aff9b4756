/*
 * Gives the client its typed access to libcups without linking to the functions it calls. One list
 * macro names them, and both the pointers of the table and the lookups that fill it are generated
 * from that list, so the two cannot drift apart. Callers get the table from lib(), which may be
 * null and has to be checked before a reference to it is passed on; after that they call through
 * its members. IPP messages made with a table are handed to own(), which ties them to that table's
 * ippDelete.
 */
#pragma once

#include <cups/cups.h>

#include <memory>

namespace zelvur::cups::detail {

// libcups makes and speaks every connection of the client; the client only says what to
// ask and reads the answers. It is opened at the first exchange, not at start-up, and
// never closed (Qt's print plugin holds it open as well). Its functions are looked up in
// the library that was opened, so that a library of the wrong kind cannot borrow them
// from one that the process holds already.
#define ZELVUR_CUPS_FUNCTIONS(X)                                                                   \
    X(cupsServer)                                                                                  \
    X(ippPort)                                                                                     \
    X(cupsEncryption)                                                                              \
    X(cupsUser)                                                                                    \
    X(cupsEncodeOptions2)                                                                          \
    X(cupsSetPasswordCB2)                                                                          \
    X(cupsDoAuthentication)                                                                        \
    X(httpConnect2)                                                                                \
    X(httpReconnect2)                                                                              \
    X(httpClose)                                                                                   \
    X(httpFlush)                                                                                   \
    X(httpShutdown)                                                                                \
    X(httpSetTimeout)                                                                              \
    X(httpEncryption)                                                                              \
    X(httpIsEncrypted)                                                                             \
    X(httpError)                                                                                   \
    X(httpClearFields)                                                                             \
    X(httpSetField)                                                                                \
    X(httpGetField)                                                                                \
    X(httpSetLength)                                                                               \
    X(httpGetAuthString)                                                                           \
    X(httpPost)                                                                                    \
    X(httpWrite2)                                                                                  \
    X(httpUpdate)                                                                                  \
    X(httpGetState)                                                                                \
    X(httpGetLength2)                                                                              \
    X(httpRead2)                                                                                   \
    X(httpAddrGetList)                                                                             \
    X(httpAddrFreeList)                                                                            \
    X(ippNewRequest)                                                                               \
    X(ippAddString)                                                                                \
    X(ippAddStrings)                                                                               \
    X(ippAddInteger)                                                                               \
    X(ippAddIntegers)                                                                              \
    X(ippAddBoolean)                                                                               \
    X(ippLength)                                                                                   \
    X(ippSetState)                                                                                 \
    X(ippWriteIO)                                                                                  \
    X(ippNew)                                                                                      \
    X(ippReadIO)                                                                                   \
    X(ippDelete)                                                                                   \
    X(ippFindAttribute)                                                                            \
    X(ippFirstAttribute)                                                                           \
    X(ippNextAttribute)                                                                            \
    X(ippGetName)                                                                                  \
    X(ippGetGroupTag)                                                                              \
    X(ippGetCount)                                                                                 \
    X(ippGetInteger)                                                                               \
    X(ippGetString)                                                                                \
    X(ippGetStatusCode)

// The pointers start out null and are filled by lib(), which hands out a table only if every name
// in the list was found. Code that holds a Lib may therefore call through its members without
// checking them. To use one more libcups function, add it to the list: the member and its lookup
// both follow. A name that the opened library lacks makes the whole table unavailable, not just
// that one function, so each addition also raises what the library has to offer.
struct Lib {
// The type comes from the declaration in the cups header: X(httpClose) becomes a member httpClose
// of type pointer to the global httpClose, so a call with the wrong arguments does not compile.
// decltype does not evaluate its operand, which is why naming the function here creates no
// reference for the linker to resolve.
#define ZELVUR_CUPS_POINTER(name) decltype(&::name) name = nullptr;
    ZELVUR_CUPS_FUNCTIONS(ZELVUR_CUPS_POINTER)
#undef ZELVUR_CUPS_POINTER
};

// The functions of the library that useLibraryFile names (libcups.so.2 unless it named
// another); null when the library is missing or lacks a function.
const Lib *lib();

// An IPP message, freed by the library it came from.
using Answer = std::shared_ptr<ipp_t>;

// Takes over the message: the caller must neither delete it nor wrap the same pointer a second
// time, as each wrapping would count its own holders and free it once more. Copies of the result
// share one count, and the last of them to go calls ippDelete. The deleter is a copy of the
// function pointer, not a reference to the table. Requests are wrapped this way as well as
// answers.
inline Answer own(const Lib &lib, ipp_t *ipp) {
    return Answer(ipp, lib.ippDelete);
}

} // namespace zelvur::cups::detail
