#pragma once
// Version of the Pagewell print layout library.

#include "print/pagewell_export.h"

#include <QString>

PAGEWELL_EXPORT QString pagewellVersion();
