#pragma once

namespace platform::system {

// Memory the program frees stays with the process for its next allocations, up to a bound, instead
// of going back to the system at once. A catalogue load allocates tens of megabytes in small pieces,
// and refreshing or reconnecting frees them and loads again: on a virtual machine each fresh page
// the system hands out costs tens of microseconds, which made a reload cost twice what reading its
// rows does. Without effect under the sanitizers' allocator.
void KeepFreedHeapMemory();

} // namespace platform::system
