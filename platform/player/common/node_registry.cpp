// Node classes and their texts: what plug-ins register and the host looks up.
// Plug-ins register from any thread the host loads them on, so one lock
// guards the table; texts are kept until their class is removed.
#include "node_registry.h"

#include <ce_internal/process_wide.h>
#include <ce_internal/seam_hooks.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace {

struct ClassEntry {
    nodedef def;
    std::map<int, std::unique_ptr<std::wstring>> texts;  // stable addresses for StringFind
    bool registered = false;                              // texts may come before the class
};

// The format base class, which every format class names as its parent.
int CreateFormatBase(void*) { return ERR_NONE; }

// The classes of this process; the format base class is there from the start.
struct Registry {
    Registry() {
        ClassEntry base;
        base.def = nodedef{static_cast<int>(sizeof(format_base)), FORMAT_CLASS, 0, 0, CreateFormatBase};
        base.registered = true;
        classes.emplace(FORMAT_CLASS, std::move(base));
    }

    std::mutex lock;
    std::map<fourcc_t, ClassEntry> classes;
};

Registry& TheRegistry() { return ce::ProcessWide<Registry>(); }

}  // namespace

namespace ce::player {

// Registered classes derived from `parent`, highest priority first.
std::vector<nodedef> ClassesDerivedFrom(fourcc_t parent) {
    Registry& r = TheRegistry();
    std::lock_guard guard(r.lock);
    std::vector<nodedef> found;
    for (const auto& [cls, entry] : r.classes)
        if (entry.registered && entry.def.ParentClass == parent)
            found.push_back(entry.def);
    std::stable_sort(found.begin(), found.end(),
                     [](const nodedef& a, const nodedef& b) { return a.Priority > b.Priority; });
    return found;
}

}  // namespace ce::player

extern "C" {

// Registers (or replaces) a class whose parent is known and whose objects can hold the parent's.
int NodeRegisterClass(const nodedef* def) {
    DWORD error = 0;
    if (CeSeamShouldFail("NodeRegisterClass", &error))
        return static_cast<int>(error);
    if (!def || def->Class == 0 || !def->Create)
        return ERR_INVALID_PARAM;
    Registry& r = TheRegistry();
    std::lock_guard guard(r.lock);
    auto parent = r.classes.find(def->ParentClass);
    if (parent == r.classes.end() || !parent->second.registered || def->Size < parent->second.def.Size)
        return ERR_INVALID_PARAM;
    ClassEntry& entry = r.classes[def->Class];
    entry.def = *def;
    entry.registered = true;
    return ERR_NONE;
}

// Removes a class and its texts; removing a class that is not there is no failure.
int NodeUnRegisterClass(fourcc_t cls) {
    DWORD error = 0;
    if (CeSeamShouldFail("NodeUnRegisterClass", &error))
        return static_cast<int>(error);
    if (cls == FORMAT_CLASS)
        return ERR_INVALID_PARAM;
    Registry& r = TheRegistry();
    std::lock_guard guard(r.lock);
    r.classes.erase(cls);
    return ERR_NONE;
}

// Attaches a text to a class, registered or still to come.
int StringAdd(bool_t, fourcc_t cls, int id, const wchar_t* text) {
    DWORD error = 0;
    if (CeSeamShouldFail("StringAdd", &error))
        return static_cast<int>(error);
    if (!text)
        return ERR_INVALID_PARAM;
    Registry& r = TheRegistry();
    std::lock_guard guard(r.lock);
    r.classes[cls].texts[id] = std::make_unique<std::wstring>(text);
    return ERR_NONE;
}

const wchar_t* StringFind(fourcc_t cls, int id) {
    Registry& r = TheRegistry();
    std::lock_guard guard(r.lock);
    auto entry = r.classes.find(cls);
    if (entry == r.classes.end())
        return nullptr;
    auto text = entry->second.texts.find(id);
    return text == entry->second.texts.end() ? nullptr : text->second->c_str();
}

const nodedef* NodeFindDef(fourcc_t cls) {
    Registry& r = TheRegistry();
    std::lock_guard guard(r.lock);
    auto entry = r.classes.find(cls);
    return entry == r.classes.end() || !entry->second.registered ? nullptr : &entry->second.def;
}

}  // extern "C"
