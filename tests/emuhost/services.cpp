#include "tests/emuhost/emuhost.hpp"
