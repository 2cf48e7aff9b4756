/*
 * Opens libcups on demand and keeps one function table for each file name, behind the mutex that
 * also guards the name. A name set later changes what lib() returns from then on, while tables
 * handed out before stay in the map.
 */
#include "cupslibrary.h"

#include "cupsclient.h"

#include <dlfcn.h>

#include <map>
#include <mutex>
#include <string>

namespace zelvur::cups {

namespace {

std::mutex libMutex;
std::string libFile = "libcups.so.2";

} // namespace

namespace detail {

const Lib *lib() {
    // Owned here for the life of the process; a library file is opened once.
    static std::map<std::string, std::unique_ptr<const Lib>> opened;
    const std::lock_guard lock(libMutex);
    const auto found = opened.find(libFile);
    if (found != opened.end())
        return found->second.get();
    std::unique_ptr<Lib> functions;
    if (void *handle = dlopen(libFile.c_str(), RTLD_NOW | RTLD_GLOBAL)) {
        functions = std::make_unique<Lib>();
        bool all = true;
#define ZELVUR_CUPS_RESOLVE(name)                                                                  \
    functions->name = reinterpret_cast<decltype(&::name)>(dlsym(handle, #name));                   \
    all = all && functions->name;
        ZELVUR_CUPS_FUNCTIONS(ZELVUR_CUPS_RESOLVE)
#undef ZELVUR_CUPS_RESOLVE
        if (!all)
            functions.reset();
    }
    // A library that could not be used is stored as null, so later calls with its name return null
    // without trying it again.
    return opened.emplace(libFile, std::move(functions)).first->second.get();
}

} // namespace detail

void useLibraryFile(const char *file) {
    const std::lock_guard lock(libMutex);
    libFile = file;
}

} // namespace zelvur::cups
