#include "cloud/SigV4.h"
