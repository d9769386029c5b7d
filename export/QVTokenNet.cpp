#include "export/QVTokenNet.h"
