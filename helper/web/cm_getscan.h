// Page fetch behind the Connection Manager: the entry point of the site resolvers.
#pragma once

// Brings a connection up, then fetches and scans the page as Getscan does
// (heap text or null). Without a path it only brings the connection up and
// returns null.
char* CMGetscan(const wchar_t* server, const wchar_t* path, const char* prefixList, const char* postfixList);
