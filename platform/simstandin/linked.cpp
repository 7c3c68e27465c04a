// Our client's functions, for a table filled without a DLL.
#include <simconnect_loader.h>

namespace simconnect {

LoadResult loadLinked(Functions& functions) {
#define TWK_SIMCONNECT_LINKED(name) functions.name = &::SimConnect_##name;
  TWK_SIMCONNECT_FUNCTIONS(TWK_SIMCONNECT_LINKED)
#undef TWK_SIMCONNECT_LINKED
  return {};
}

}  // namespace simconnect
