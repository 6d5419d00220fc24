// The entry points of libnuvrelclient.so as an in-process automation server. Only the shared library
// compiles this file: the tests link the library's code without them.
#include "nuvrelclient/core/ObjectModel.h"

AUTOMATION_INPROC_SERVER(NvServerClasses())
