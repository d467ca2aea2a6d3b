#include "OptionalFiles.h"
