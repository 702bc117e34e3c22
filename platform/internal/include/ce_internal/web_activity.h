// Which server the process's web requests went to last, for a host program
// that tells its user what a long wait is waiting for.
#pragma once
#include <string>

namespace ce::inet {

// The server name of the latest InternetConnectW, "" before the first.
std::string LastServerContacted();

}  // namespace ce::inet
