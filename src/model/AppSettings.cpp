#include "model/AppSettings.h"
