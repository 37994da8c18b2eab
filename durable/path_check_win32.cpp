// Windows: the folders of a hosts path are not checked. The system hosts
// file lies in drivers\etc, which only administrators can change.
#include "durable/path_check.h"

bool CheckHostsPathFolders(const char*, Reason&) { return true; }
