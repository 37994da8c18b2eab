// POSIX: the resolver reads /etc/hosts, wherever else it may look.
#include "resolver/hosts_path.h"

HostsLocation LocateHostsFile() { return {"/etc/hosts", {}}; }
