// POSIX systems have no one resolver cache that a program is meant to flush.
#include "resolver/dns_flush.h"

bool FlushDnsResolverCache() { return false; }
