// The tracker once more, compiled for AVX; entriesFor picks its row at run
// time. isa_deps.h reads every header before the target switch, so that
// nothing shared with the baseline copy is compiled for AVX.
#include "isa_deps.h"

#if MORVALEN_HAVE_AVX_PATH
#include "avx_begin.h"
#include "tracker_impl.h"

namespace morvalen {

constexpr Entries avxEntries = MORVALEN_ENTRY_ROW(MORVALEN_ISA);

}  // namespace morvalen

#include "avx_end.h"
#endif
