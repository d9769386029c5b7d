#!/bin/sh
# Repairs the store of one library package: repair-ordalo-database.sh PACKAGE [DAMAGED]
# The damaged store files are kept in DAMAGED, a new, empty folder inside the package that the program made for them
# ("Damaged <time>"); without one, a package holding a store is not repaired. The work is the program's own helper's
# (ORDALO_STORE_REPAIR names it): it reads what it can of the damaged store into a store made from the program's
# model, running nothing the file holds, and weighs it against the newest sound backup. Its exit status and
# standard output are this script's (see model/LibraryStoreRepair.h).
set -u
helper=${ORDALO_STORE_REPAIR:-}
[ -n "$helper" ] && [ -x "$helper" ] || { echo "The store repair helper is missing" >&2; exit 3; }
exec "$helper" "$@"
