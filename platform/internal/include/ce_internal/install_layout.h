// Where a program finds the files that come with it. The same programs run
// from a build tree, from an install prefix (<prefix>/bin, with their
// libraries and modules in <prefix>/lib/ombrix) and as copies on a device;
// each finds its files relative to its own location, never by a path
// compiled into it.
#pragma once
#include <string>

namespace ce {

// The running program's file, links resolved ("" when unknown).
std::string ProgramPath();
// The folder of the running program's file, links resolved ("." when unknown).
std::string ProgramFolder();
// The folder of the files that come with the running program (its plug-ins,
// the modules it loads): <prefix>/lib/ombrix for a program installed in
// <prefix>/bin, else the program's own folder (a build tree, a device).
std::string CompanionFolder();
// The folder the platform's libraries were loaded from, links resolved: the
// platform's modules (the player's media module) lie there too.
std::string PlatformLibraryFolder();

}  // namespace ce
