// Loads the library the way a host does: by file name at run time, then
// looks up Morvalen by its plain name.
#ifndef MORVALEN_TEST_HOST_LOADER_H
#define MORVALEN_TEST_HOST_LOADER_H

#include <string>

#include "morvalen.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <unistd.h>
#endif

#ifndef MORVALEN_LIBRARY_NAME
#if defined(_WIN32)
#define MORVALEN_LIBRARY_NAME "Morvalen.dll"
#else
#define MORVALEN_LIBRARY_NAME "libMorvalen.so"
#endif
#endif

using MorvalenFn = void(MORVALEN_CALL *)(const float *, const float *,
                                         const void *, float, float, int32_t,
                                         float *);

// The module of that file name, loaded as a host loads it; null, with
// *error filled, when it cannot be. It stays loaded for the life of the
// process, as in a host.
inline void *loadModule(const char *name, std::string *error) {
#if defined(_WIN32)
    HMODULE module = LoadLibraryA(name);
    if (!module) *error = std::string("LoadLibrary failed for ") + name;
    return reinterpret_cast<void *>(module);
#else
    // Like the Windows loader, look next to the executable first. The path
    // is spelled out because a sanitizer runtime that intercepts dlopen
    // hides the executable's own run path.
    std::string path = name;
    char self[4096];
    ssize_t len = readlink("/proc/self/exe", self, sizeof self - 1);
    if (len > 0 && path.find('/') == std::string::npos) {
        std::string exe(self, static_cast<std::size_t>(len));
        path = exe.substr(0, exe.rfind('/') + 1) + name;
    }
    void *module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module && path != name) module = dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (!module) *error = std::string("dlopen failed: ") + dlerror();
    return module;
#endif
}

// A function of the module by its plain name; null, with *error filled,
// when there is none.
inline void (*findFunction(void *module, const char *name, std::string *error))() {
#if defined(_WIN32)
    FARPROC symbol = GetProcAddress(reinterpret_cast<HMODULE>(module), name);
    if (!symbol) *error = std::string("GetProcAddress found no ") + name;
    return reinterpret_cast<void (*)()>(symbol);
#else
    void *symbol = dlsym(module, name);
    if (!symbol) *error = std::string("dlsym found no ") + name;
    return reinterpret_cast<void (*)()>(symbol);
#endif
}

// Returns null and fills *error when the library or the symbol is missing.
inline MorvalenFn loadMorvalen(std::string *error,
                               const char *name = MORVALEN_LIBRARY_NAME) {
    void *module = loadModule(name, error);
    if (!module) return nullptr;
    return reinterpret_cast<MorvalenFn>(findFunction(module, "Morvalen", error));
}

#endif
