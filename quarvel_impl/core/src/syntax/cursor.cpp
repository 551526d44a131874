#include "syntax/cursor.h"
