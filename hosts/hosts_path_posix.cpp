// POSIX: the resolver reads /etc/hosts, wherever else it may look.
#include "hosts/hosts_path.h"

HostsLocation LocateHostsFile() { return {"/etc/hosts", {}}; }
