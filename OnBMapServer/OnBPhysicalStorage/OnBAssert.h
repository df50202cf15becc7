// Assertion wrapper of the on-board storage layer: a false condition is reported through the
// program's assertion handler with this source file and line; the caller goes on.
#ifndef ONB_ONBASSERT_H
#define ONB_ONBASSERT_H

#include "Tailor/AssertionHandler.h"

#define ONB_ASSERT(cond)                                                                                               \
    do {                                                                                                               \
        if (!(cond))                                                                                                   \
            AssertionFailed(__FILE__, __LINE__);                                                                       \
    } while (0)

#endif
