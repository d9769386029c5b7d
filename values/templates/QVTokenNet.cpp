#include "values/templates/QVTokenNet.h"
