#include "QtTimer.h"
