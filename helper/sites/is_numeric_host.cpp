// Telling a numeric host address from a host name.
#include "sites/url_helpers.h"

int IsNumericHost(const char* host) {
    for (const char* c = host; *c != '\0'; ++c) {
        if ((*c < '0' || *c > '9') && *c != '.')
            return 0;
    }
    return 1;
}
