// Makes a changed hosts file take effect at once: names resolved before the
// change would otherwise keep their cached answers until they expire.
#pragma once

// Asks the system's DNS resolver to drop its cache. True when the system
// reports it done; false when there is no such call or it failed, which
// changes nothing else and is shown to nobody. Does nothing on POSIX.
bool FlushDnsResolverCache();
