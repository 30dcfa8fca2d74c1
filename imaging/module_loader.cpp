// SPDX-License-Identifier: GPL-3.0-or-later
// Opening the codec modules from the program's lib/rodivivaz folder.
#include "imaging/module_loader.h"

#include <dlfcn.h>
#include <unistd.h>

#include <map>
#include <mutex>

namespace imaging {

namespace {

// The folder of the running executable, without a trailing separator.
std::string ProgramFolder()
{
    char path[4096];
    // readlink adds no terminating zero, so the string below is built from the returned length.
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return ".";
    const std::string exe(path, static_cast<size_t>(n));
    const size_t slash = exe.find_last_of('/');
    // /opt/app/bin/prog gives /opt/app/bin, so modules are sought in /opt/app/lib/rodivivaz.
    return slash == std::string::npos ? "." : exe.substr(0, slash);
}

// A null handle marks a failed opening, with its reason in `error`.
struct Opened {
    void* handle = nullptr;
    std::string error;
};

}  // namespace

const void* LoadModuleEntry(const char* name, const char* symbol, std::string& error)
{
    static std::mutex lock;
    static std::map<std::string, Opened> modules;  // kept open for the process's life
    // Held through dlopen, so threads asking together open a module once and the others wait.
    std::lock_guard<std::mutex> guard(lock);
    auto found = modules.find(name);
    if (found == modules.end()) {
        Opened opened;
        const std::string path =
            ProgramFolder() + "/../lib/rodivivaz/librodivivaz_" + std::string(name) + ".so";
        // RTLD_NOW makes an unresolved function fail here rather than at its first call;
        // RTLD_LOCAL keeps the module's symbols out of later libraries' lookups.
        opened.handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!opened.handle) {
            const char* why = ::dlerror();
            opened.error = "the " + std::string(name) +
                           " module cannot be loaded: " + (why ? why : path.c_str());
        }
        // Failures are stored too: later calls repeat the first message without another try.
        found = modules.emplace(name, std::move(opened)).first;
    }
    if (!found->second.handle) {
        error = found->second.error;
        return nullptr;
    }
    const void* entry = ::dlsym(found->second.handle, symbol);
    if (!entry)
        error = "the " + std::string(name) + " module has no entry " + symbol;
    return entry;
}

}  // namespace imaging
