/*
 * Loads a shared library at run time and hands its functions back as a table of typed pointers. A
 * library or symbol that cannot be found ends in fail, so a returned table has every pointer set.
 * The module handle is dropped and never closed, because the pointers are usable only while the
 * library stays loaded.
 */
#include "api.h"

#include "host.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <unistd.h>
#endif

namespace host {

namespace {

#if defined(_WIN32)
const char kApiLibraryName[] = "MorvalenApi.dll";
#else
const char kApiLibraryName[] = "libMorvalenApi.so";
#endif

}  // namespace

void Api::check(int32_t status, const char *what) const {
    // The code's name comes from the library itself, so this works only on an Api that loadApi has
    // filled.
    if (status != MORVALEN_OK) fail(std::string(what) + " returned " + errorName(status));
}

Api loadApi(const std::string &requested, const std::string &programDirectory) {
    std::string name = requested.empty() ? kApiLibraryName : requested;
#if defined(_WIN32)
    // The Windows loader searches the executable's directory first.
    (void)programDirectory;
    HMODULE module = LoadLibraryA(name.c_str());
    if (!module) fail("cannot load " + name);
    const auto find = [&](const char *symbol) {
        FARPROC f = GetProcAddress(module, symbol);
        if (!f) fail(name + " has no function " + symbol);
        return reinterpret_cast<void (*)()>(f);
    };
#else
    // The file beside the program wins over the loader's own search, but only when no name was
    // requested. The directory is joined to the name as it stands, so it must end with a slash.
    if (requested.empty() && !programDirectory.empty() &&
        access((programDirectory + kApiLibraryName).c_str(), F_OK) == 0)
        name = programDirectory + kApiLibraryName;
    // RTLD_NOW resolves the library's undefined functions here, so a missing dependency fails at
    // load and not in a later call.
    void *module = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) fail(std::string("cannot load library: ") + dlerror());
    const auto find = [&](const char *symbol) {
        void *f = dlsym(module, symbol);
        if (!f) fail(name + " has no function " + symbol);
        return reinterpret_cast<void (*)()>(f);
    };
#endif
    Api api;
    // The lookup yields an untyped function pointer; nothing checks that the member's type matches
    // the library's function, so a changed signature must be changed in Api too.
    api.lineOf = reinterpret_cast<decltype(api.lineOf)>(find("MorvalenLineOf"));
    api.pivotsOf = reinterpret_cast<decltype(api.pivotsOf)>(find("MorvalenPivotsOf"));
    api.start = reinterpret_cast<decltype(api.start)>(find("MorvalenTrackerStart"));
    api.push = reinterpret_cast<decltype(api.push)>(find("MorvalenTrackerPush"));
    api.errorName = reinterpret_cast<decltype(api.errorName)>(find("MorvalenErrorName"));
    return api;
}

}  // namespace host
