// What the process's web requests are doing, for a host program that tells
// its user what a long wait is waiting for and lets them stop it.
#pragma once
#include <string>

namespace ce::inet {

// The server name of the latest InternetConnectW, "" before the first.
std::string LastServerContacted();

// Stops every request of the process that is still waiting for or reading
// its answer, as a person's "stop" does: each fails with 12017
// (ERROR_INTERNET_OPERATION_CANCELLED) through its usual completion. The
// number of requests stopped.
int CancelAllRequests();

}  // namespace ce::inet
