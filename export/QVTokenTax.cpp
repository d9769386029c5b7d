#include "export/QVTokenTax.h"
