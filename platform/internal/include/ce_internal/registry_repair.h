// The repair of a device's registry database that SQLite cannot read as a
// database (garbage, cut short): the installer's, before it writes.
#pragma once
#include <string>

namespace ce::registry {

struct RegistryRepair {
    std::string problem;  // SQLite's words for the damage, "" for a sound (or no) database
    std::string movedTo;  // host path the damaged database now has, "" when it stayed
    std::string failure;  // why it could not be moved, "" when it was (or did not have to be)
};

// Checks <root>/.ce/registry.db of the current device; a damaged one is moved
// aside as registry.db.broken-YYYYMMDD-HHMMSS, with its journal files, so
// that the next registry call makes a fresh one. To be called before the
// process first uses the registry.
RegistryRepair RepairRegistry();

}  // namespace ce::registry
