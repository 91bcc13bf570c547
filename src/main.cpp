// The entry of the application module: the host runs it once in every window it opens.
#include "src/app/module_main.h"

extern "C" Q_DECL_EXPORT void teamlume_module_main(const tl::channels::WindowDefinition* definition)
{
    if (definition)
        tl::moduleMain(*definition);
}
