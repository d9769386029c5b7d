#include "values/templates/QVTokenTax.h"
