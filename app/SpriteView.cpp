#include "SpriteView.h"
